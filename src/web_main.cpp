// BOUNDARIUM KELVOR TIVASH in the browser: the page's backend -> the game's
// stage loop. The loop never returns to the browser; the host gives it its
// turn while the game runs.
#include <filesystem>
#include <memory>
#include <string>

#include "app/run_end.h"
#include "app/stage_runner.h"
#include "flow/settings_file.h"
#include "game/game.h"
#include "machine/machine.h"
#include "machine/trace.h"
#include "platform/web/page.h"
#include "platform/web/page_trace.h"
#include "platform/web/web_file_store.h"
#include "platform/web/web_host.h"
#include "web_match.h"

namespace {
// The folder of the browser's file system that IndexedDB keeps.
constexpr const char* saved_folder = "/saved";
}  // namespace

int main() {
    bkt::WebFileStore::load(saved_folder);
    if (const std::optional<bkt::PageMatchRequest> request = bkt::page_match_request()) {
        return bkt::play_page_match(*request, std::make_unique<bkt::WebFileStore>(),
                                    bkt::default_settings_path);
    }

    bkt::PageTraceStream trace_stream;
    bkt::Trace trace(bkt_page_trace_wanted() ? &trace_stream : nullptr);
    bkt::WebHost host;
    bkt::Machine machine(host, trace);
    bkt::Game game(machine);
    game.file_store = std::make_unique<bkt::WebFileStore>();

    // A browser that has never played starts as ./play does on a new machine:
    // with 0, so the first run measures the speed.
    bkt::create_first_settings(*game.file_store, game.settings_path);

    // A closed tab keeps the pace of that moment, as a closed window does.
    const std::string settings_path = std::filesystem::absolute(game.settings_path).string();
    host.keep_on_page_close(settings_path, [&game] {
        return bkt::saves_pace_on_close(game) ? bkt::settings_file_line(game.pace) : std::string();
    });

    const bkt::ExitCode code = bkt::run_stages(game);
    bkt::trace_run_end(machine, code);
    host.show_end(machine, bkt::exit_status(code));
    // A stored setting the game cannot use would stop every start the same way:
    // the page offers to start again as a new browser does.
    if (game.error_reported)
        bkt_page_offer_fresh_start(settings_path.c_str(), bkt::settings_file_line(0).c_str());
    return bkt::exit_status(code);
}
