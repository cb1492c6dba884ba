#pragma once
#include <string_view>

#include "app/input_script.h"

namespace bkt {

struct RecordingRead {
    // The items, seed and settings; `error` ("recording line 3: ...") when the
    // text is not a recording or is damaged.
    ScriptParseResult script;
    // The last line had no line end (the recording was cut, as by a kill while
    // it was written) and was left out.
    bool cut = false;
    int whole_lines = 0;  // the lines read
};

// Reads a recording: the header line first, then input-script items. Only
// whole lines count: a line without its line end may be a cut item that reads
// as another one ("seed 12" from "seed 1234"), so it is left out.
RecordingRead read_recording(std::string_view text);

}  // namespace bkt
