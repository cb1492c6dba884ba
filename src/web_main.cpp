// BOUNDARIUM KELVOR TIVASH in the browser: the page's backend -> the game's
// stage loop. The loop never returns to the browser; the host gives it its
// turn while the game runs.
#include <memory>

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

namespace {
// The folder of the browser's file system that IndexedDB keeps.
constexpr const char* saved_folder = "/saved";
}  // namespace

int main() {
    bkt::WebFileStore::load(saved_folder);

    bkt::PageTraceStream trace_stream;
    bkt::Trace trace(bkt_page_trace_wanted() ? &trace_stream : nullptr);
    bkt::WebHost host;
    bkt::Machine machine(host, trace);
    bkt::Game game(machine);
    game.file_store = std::make_unique<bkt::WebFileStore>();

    // A browser that has never played starts as ./play does on a new machine:
    // with 0, so the first run measures the speed.
    if (game.file_store->read(game.settings_path).error == "File not found")
        bkt::write_settings(*game.file_store, game.settings_path, 0);

    const bkt::ExitCode code = bkt::run_stages(game);
    bkt::trace_run_end(machine, code);
    host.show_end(machine, bkt::exit_status(code));
    return bkt::exit_status(code);
}
