/*
 * Takes argument lists through joining, splitting and output naming, and checks the results
 * against a table. The arguments become one tail first, so the split sees only blanks and not
 * where one argument ended: "my data.txt" yields a name and a frequency text. The output name is
 * derived from the name the split returned, so a wrong split shows up there too.
 */
#include "run/CommandTail.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct TailCase {
  std::vector<ByteString> arguments;
  ByteString inputName;
  ByteString frequencyText;
  ByteString outputName;
};

TEST(CommandTailTest, SplitsTailAndDerivesOutputName) {
  // One blank after the name is consumed and further ones stay: " in.txt " and " 440 " leave three
  // between them, hence "  440", with the trailing blank dropped. The output name is cut at the
  // first dot, even one in a directory part.
  const TailCase cases[] = {TailCase{{}, "", "", ".wav"},
                            TailCase{{"  ", " "}, "", "", ".wav"},
                            TailCase{{"in.txt"}, "in.txt", "", "in.wav"},
                            TailCase{{"in.txt", "440", "Hz"}, "in.txt", "440 Hz", "in.wav"},
                            TailCase{{"in.txt", "44.1"}, "in.txt", "44.1", "in.wav"},
                            TailCase{{"my data.txt"}, "my", "data.txt", "my.wav"},
                            TailCase{{"", "in.txt"}, "in.txt", "", "in.wav"},
                            TailCase{{" in.txt ", " 440 "}, "in.txt", "  440", "in.wav"},
                            TailCase{{"in.txt", "", "440"}, "in.txt", " 440", "in.wav"},
                            TailCase{{"a\tb.txt"}, "a\tb.txt", "", "a\tb.wav"},
                            TailCase{{"a.b.c"}, "a.b.c", "", "a.wav"},
                            TailCase{{".hidden"}, ".hidden", "", ".wav"},
                            TailCase{{"../data/in.txt"}, "../data/in.txt", "", ".wav"},
                            TailCase{{"dir.old/in"}, "dir.old/in", "", "dir.wav"},
                            TailCase{{"in"}, "in", "", "in.wav"},
                            TailCase{{"take.wav"}, "take.wav", "", "take.wav"}};
  for (const TailCase& c : cases) {
    SCOPED_TRACE(c.inputName);
    const TailParts parts = splitCommandTail(joinCommandTail(c.arguments));
    EXPECT_EQ(parts.inputName, c.inputName);
    EXPECT_EQ(parts.frequencyText, c.frequencyText);
    EXPECT_EQ(parts.hasFrequency, !c.frequencyText.empty());
    EXPECT_EQ(outputNameFor(parts.inputName), c.outputName);
  }
}

}  // namespace
