#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "game/battle_state.h"
#include "game/battle_view.h"
#include "game/exit_code.h"
#include "game/random.h"
#include "game/stage.h"
#include "machine/file_store.h"
#include "machine/machine.h"

namespace bkt {

// Where the settings file is: in the current folder.
inline const std::filesystem::path default_settings_path = "BKTSav.dat";

// All game state, program-wide and alive for the whole run. Every number starts
// at 0 and every text empty, as when the program starts.
struct Game {
    explicit Game(Machine& m) : machine(m) {}

    Machine& machine;

    // Start-up and settings.
    float sound_switch = 0;  // 0 = sound on, 1 = off
    float pace = 0;          // frame-loop passes per world update
    float calibration_count = 0;
    std::filesystem::path settings_path = default_settings_path;
    // Where the settings file is kept, given by the runner before the start-up
    // reads it: the disk, a replay's recording or the browser's storage.
    std::unique_ptr<FileStore> file_store;
    std::optional<std::uint64_t> fixed_seed;  // --seed or a replay; otherwise the time of day
    // Told the seed actually used, before any random number is drawn (a
    // recording keeps it). May throw HostStop.
    std::function<void(std::uint64_t seed)> on_seeded;
    Random random;

    // Set-up menu.
    float menu_cursor_row = 0;
    std::int16_t kills_to_win = 0;
    float match_mode = 0;
    std::string menu_key;

    // Battle.
    BattleState battle;
    // Told at the end of every world update that ran its hit tests (also after
    // a death), with the battle as it stands then; the runner's computer
    // players look here. Costs no virtual time and changes nothing.
    std::function<void(const BattleView& view)> on_world_update;
    // Told of each stage the stage loop enters, before it runs.
    std::function<void(Stage stage)> on_stage_entered;

    // Match end.
    int winning_team = 0;  // 1 or 2, set by the victory check
    std::string play_again_answer;

    // How the run is going, for ending it from outside (window closed, signal).
    bool settings_read = false;  // the settings file has been read
    bool calibrating = false;
    bool error_reported = false;  // an error report is on screen; the run ends with code 1
    ExitCode exit_code = ExitCode::normal_end;

    bool sound_on() const { return sound_switch == 0; }
};

}  // namespace bkt
