/*
 * Feeds argument lists to parse_command_line and checks the two parts of the CommandLine it
 * returns: options for a line that fits, error for one that does not. An empty error marks
 * success, so an ASSERT on it keeps a refused line from adding misleading option failures. The
 * refusal tables look only for a telling fragment of the message, which leaves the rest of its
 * wording free to change. The help tests search usage_text the same way for names, layout and exit
 * codes.
 */
#include <gtest/gtest.h>

#include "app/command_line.h"

namespace bkt {
namespace {

TEST(CommandLine, ReadsEveryOption) {
    const CommandLine c = parse_command_line(
        {"--headless", "--keys", "enter", "--seed", "42", "--trace", "t.jsonl", "--screenshot",
         "s.png", "--wav", "w.wav", "--max-time", "12.5", "--scale", "2", "--fullscreen"});
    ASSERT_EQ(c.error, "");
    EXPECT_TRUE(c.options.headless);
    EXPECT_EQ(c.options.keys_text, "enter");
    EXPECT_EQ(c.options.seed, 42u);
    EXPECT_EQ(c.options.trace_path, "t.jsonl");
    EXPECT_EQ(c.options.screenshot_path, "s.png");
    EXPECT_EQ(c.options.wav_path, "w.wav");
    EXPECT_EQ(c.options.max_time_seconds, 12.5);
    EXPECT_EQ(c.options.scale, 2);
    EXPECT_TRUE(c.options.fullscreen);
    EXPECT_EQ(c.options.pixels, PixelStyle::sharp);  // the default
    EXPECT_FALSE(c.options.verbose);
    EXPECT_FALSE(c.options.key_places);
    // Parsed on its own because the long line above checks the default, false; this also shows
    // that the option takes no value.
    EXPECT_TRUE(parse_command_line({"--key-places"}).options.key_places);
}

TEST(CommandLine, ReadsThePixelStyleAndVerbose) {
    const std::pair<const char*, PixelStyle> styles[] = {{"sharp", PixelStyle::sharp},
                                                         {"nearest", PixelStyle::nearest},
                                                         {"linear", PixelStyle::linear}};
    for (const auto& [name, style] : styles) {
        // With --verbose after the style name, the test also fails if --pixels takes too much or
        // too little of the line.
        const CommandLine c = parse_command_line({"--pixels", name, "--verbose"});
        ASSERT_EQ(c.error, "") << name;
        EXPECT_EQ(c.options.pixels, style) << name;
        EXPECT_TRUE(c.options.verbose);
    }
}

TEST(CommandLine, HelpNamesTheWindowOptions) {
    const std::string help = usage_text();
    for (const char* option :
         {"--pixels", "sharp", "nearest", "linear", "--verbose", "--key-places"})
        EXPECT_NE(help.find(option), std::string::npos) << option;
}

struct BadCommandLine {
    std::vector<std::string> arguments;
    std::string error_mentions;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// BadCommandLine. It makes a parameter print as its expected fragment.
void PrintTo(const BadCommandLine& c, std::ostream* out) {
    *out << c.error_mentions;
}

class CommandLineErrors : public ::testing::TestWithParam<BadCommandLine> {};

TEST_P(CommandLineErrors, NameTheProblem) {
    const CommandLine c = parse_command_line(GetParam().arguments);
    // A line that is wrongly accepted fails here too: its error is empty, and no fragment in the
    // table can be found in an empty string.
    EXPECT_NE(c.error.find(GetParam().error_mentions), std::string::npos) << c.error;
}

// Each row pairs a line with the word its message must repeat: the option when its value is
// missing, as for a bare --seed, or the bad value itself, as for -4. The Sharp row keeps style
// names case-sensitive.
INSTANTIATE_TEST_SUITE_P(
    Table, CommandLineErrors,
    ::testing::Values(BadCommandLine{{"--jump"}, "--jump"}, BadCommandLine{{"--seed"}, "--seed"},
                      BadCommandLine{{"--seed", "-4"}, "-4"},
                      BadCommandLine{{"--max-time", "soon"}, "soon"},
                      BadCommandLine{{"--scale", "0"}, "--scale"},
                      BadCommandLine{{"--pixels", "smooth"}, "smooth"},
                      BadCommandLine{{"--pixels", "Sharp"}, "Sharp"},
                      BadCommandLine{{"--pixels"}, "--pixels"},
                      BadCommandLine{{"--script", "a", "--keys", "b"}, "either"}));

TEST(CommandLine, HelpPutsDescriptionsInOneColumnAndContinuationsUnderThem) {
    const std::string usage = usage_text();
    // The leading newline pins an entry to the start of its line, and the spaces pin the
    // descriptions to column 24: 2 + 10 for --headless + 12 blanks. The two --max-time literals
    // join into one string, so the continuation must follow directly, indented by the same 24.
    for (const std::string line :
         {"usage: boundarium [options]\n",
          "\n  --headless            no window, no sound device, virtual time only\n",
          "\n  --max-time SECONDS    headless: stop at this virtual time\n"
          "                        (default: 60 s after the script's last item)\n",
          "\n  --version             print the version and end\n"})
        EXPECT_NE(usage.find(line), std::string::npos) << line;
    // Searching backwards from position 0 can match only at 0, so this is a prefix test.
    EXPECT_EQ(version_text().rfind("boundarium ", 0), 0u);
}

}  // namespace
}  // namespace bkt

namespace bkt {
namespace {

TEST(CommandLineOnline, ReadsTheHostAndJoinOptions) {
    CommandLine c = parse_command_line(
        {"--headless", "--host", "--port", "0", "--input-delay", "40", "--wall-clock", "--mute"});
    ASSERT_EQ(c.error, "");
    // --host stands here without a number, followed by another option, and must then mean 2
    // machines without swallowing --port.
    EXPECT_EQ(c.options.host_machines, 2);
    EXPECT_EQ(c.options.port, 0);
    EXPECT_EQ(c.options.input_delay_ms, 40);
    EXPECT_TRUE(c.options.wall_clock);
    EXPECT_TRUE(c.options.mute);

    c = parse_command_line({"--host", "4", "--headless"});
    ASSERT_EQ(c.error, "");
    EXPECT_EQ(c.options.host_machines, 4);

    // The code in any case, with or without its dash, goes on in its own form.
    c = parse_command_line({"--headless", "--join", "example.org:1234", "kmtxf-ydzra"});
    ASSERT_EQ(c.error, "");
    EXPECT_EQ(c.options.join_address, "example.org");
    EXPECT_EQ(c.options.join_port, 1234);
    EXPECT_EQ(c.options.join_code, "KMTXFYDZRA");

    c = parse_command_line({"--headless", "--join", "10.0.0.2", "KMTXFYDZRA"});
    ASSERT_EQ(c.error, "");
    EXPECT_EQ(c.options.join_port, default_online_port);
}

TEST(CommandLineOnline, RefusesWhatDoesNotFit) {
    // Several rows sit just outside a limit: 1 and 5 machines around 2 to 4, port 65536, delay 0,
    // a code of nine characters instead of ten. Port 0 is refused for --join although --host takes
    // it.
    const std::pair<std::vector<std::string>, const char*> cases[] = {
        {{"--headless", "--host", "5"}, "from 2 to 4"},
        {{"--headless", "--host", "1"}, "from 2 to 4"},
        {{"--headless", "--join", "host:0", "ACDEF-GHJKM"}, "port from 1"},
        {{"--headless", "--join", "host:x", "ACDEF-GHJKM"}, "port from 1"},
        {{"--headless", "--join", "host"}, "join code"},
        {{"--headless", "--join", ":5", "ACDEF-GHJKM"}, "needs an address"},
        {{"--headless", "--join", "h", "WRONGCODE"}, "'WRONGCODE' is not a join code"},
        {{"--headless", "--join", "h", "ACDEF-GHJK"}, "is not a join code"},
        {{"--headless", "--host", "--join", "h", "ACDEFGHJKM"}, "not both"},
        {{"--headless", "--join", "h", "ACDEFGHJKM", "--seed", "3"}, "host chooses the seed"},
        {{"--headless", "--join", "h", "ACDEFGHJKM", "--input-delay", "30"},
         "host chooses the input"},
        {{"--headless", "--host", "--input-delay", "0"}, "from 1 to 1000"},
        {{"--headless", "--port", "7"}, "--port needs --host"},
        {{"--headless", "--host", "--port", "65536"}, "0 to 65535"},
        {{"--headless", "--host", "--replay", "r.rec"}, "a replay plays alone"},
        {{"--headless", "--wall-clock"}, "needs --host or --join"},
    };
    for (const auto& [arguments, mentions] : cases) {
        const CommandLine c = parse_command_line(arguments);
        // arguments[1] names the row, as --headless comes first in all of them; a new row needs at
        // least two arguments.
        EXPECT_NE(c.error.find(mentions), std::string::npos)
            << arguments[1] << ": '" << c.error << "'";
    }
}

TEST(CommandLineOnline, HelpNamesTheOnlineOptionsAndExitCodes) {
    const std::string help = usage_text();
    for (const char* text : {"--host", "--join", "--port", "--input-delay", "--mute",
                             "--wall-clock", "10 the host left", "13 no connection"})
        EXPECT_NE(help.find(text), std::string::npos) << text;
}

}  // namespace
}  // namespace bkt
