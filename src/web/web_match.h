#pragma once
#include <filesystem>
#include <memory>

#include "app/online_match_page.h"
#include "computer/computer_lineup.h"
#include "machine/file_store.h"

namespace bkt {

// Plays the match the page's address asks for, in the page, and returns the
// exit status: the same game as a single one, with the match's one key
// stream, the host's seed and settings, and a recording offered at the end.
// The host's page plays `computer`'s players: their keys go as the host's.
int play_page_match(const PageMatchRequest& request, std::unique_ptr<FileStore> store,
                    const std::filesystem::path& settings_path, const ComputerLineup& computer);

}  // namespace bkt
