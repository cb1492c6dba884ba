// The program's normal end: the current pace goes back into the settings file.
#include "flow/error_report.h"
#include "flow/flow_stages.h"
#include "flow/settings_file.h"

namespace bkt {

Stage save_and_exit(Game& game) {
    const std::string error = write_settings(*game.file_store, game.settings_path, game.pace);
    if (!error.empty())
        return report_error(game, error, "save-and-exit, writing " + game.settings_path.string());
    game.machine.trace_event("settings", [&](JsonWriter& w) {
        w.field("op", "write");
        w.field("pace", game.pace);
        if (!game.file_store->keeps_writes()) w.field("stored", false);
    });
    game.exit_code = ExitCode::normal_end;
    return Stage::end;
}

}  // namespace bkt
