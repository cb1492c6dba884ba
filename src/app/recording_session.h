#pragma once
#include <cstdint>
#include <memory>

#include "app/input_script.h"
#include "app/recording_writer.h"
#include "app/stop_noting_host.h"
#include "game/game.h"

namespace bkt {

// Records a run: the keys that enter the key buffer (whoever put them there),
// what reading the settings file gave, whether the speed was measured, the
// seed used and how the run was stopped from outside.
class RunRecorder {
  public:
    explicit RunRecorder(std::unique_ptr<RecordingWriter> writer) : writer_(std::move(writer)) {}

    // The host to give the machine: the real one, with its stops noted.
    Host& host_for(Host& real);
    // Listens to the game's key buffer, settings file and seed. After
    // prepare_replay when a replay is recorded again.
    void attach(Game& game);
    // Closes the recording; false when it could not be written whole (said on stderr).
    bool finish() { return writer_->finish(); }

  private:
    std::unique_ptr<RecordingWriter> writer_;
    std::unique_ptr<StopNotingHost> host_;
    std::int64_t settings_read_ns_ = 0;
};

// Makes the game use the recording's seed and settings text. A recording cut
// before its seed ends the replay where the seed is needed.
void prepare_replay(Game& game, const ScriptParseResult& recording);

}  // namespace bkt
