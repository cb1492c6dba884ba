#pragma once
#include <filesystem>
#include <memory>

#include "app/online_match_page.h"
#include "machine/file_store.h"

namespace bkt {

// Plays the match the page's address asks for, in the page, and returns the
// exit status: the same game as a single one, with the match's one key
// stream, the host's seed and settings, and a recording offered at the end.
int play_page_match(const PageMatchRequest& request, std::unique_ptr<FileStore> store,
                    const std::filesystem::path& settings_path);

}  // namespace bkt
