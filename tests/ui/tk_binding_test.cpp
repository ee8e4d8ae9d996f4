// The binding layer: strings cross into Tcl and back unchanged and are never
// evaluated; C++ failures never cross into Tcl.
#include "app_fixture.h"

#include <chrono>
#include <thread>

namespace prevadel::testing {
namespace {

struct RoundTripCase {
  const char* name;
  std::string text;
};

// Joined into a script, several of these would be evaluated, split or rejected. The NUL case gives
// its length of 3, because building a string from the bare literal would stop after "a".
const RoundTripCase kRoundTrips[] = {
    {"ascii", "plain text"},
    {"tcl_syntax", "[Sub] 第01集 {v2} $HOME.srt \"q\" \\ ; [exit]"},
    {"unbalanced_braces", "{{{ } \\{"},
    {"emoji_non_bmp", "😀 𝄞 𠀀 👩‍👩‍👧"},
    {"nul_inside", std::string("a\0b", 3)},
    {"cjk_and_blanks", "　中文　 \t\n"},
    {"empty", ""},
};

class TkBindingTest : public ::testing::Test {
 protected:
  // As a fixture member it outlives the widgets, commands and queue that the test bodies create on
  // it.
  tk::Interp interp;
};

TEST_F(TkBindingTest, StringsSurviveEveryCrossing) {
  tk::Text box = tk::make<tk::Text>(interp.root(), "box");
  tk::StringVar var(interp, "probe", "");
  std::vector<std::string> received;
  // Keeps the words of the latest call. Exactly one word is expected each time, so an empty text
  // must not vanish and blanks must not split it.
  tk::Command echo = interp.command([&](tk::Words w) {
    received.assign(w.begin(), w.end());
    return tk::Flow::go_on;
  });
  for (const RoundTripCase& c : kRoundTrips) {
    SCOPED_TRACE(c.name);
    // Conversion functions.
    tk::Obj obj(c.text);
    EXPECT_EQ(obj.str(), c.text);
    // A Tcl command's result.
    EXPECT_EQ(interp.call({"string", "range", c.text, 0, "end"}).str(), c.text);
    // A text widget.
    box.set_all(c.text);
    // Tk's text widget keeps a final line feed of its own; the empty case shows that it must not
    // come back.
    EXPECT_EQ(box.get_all(), c.text);
    // A variable.
    var.set(c.text);
    EXPECT_EQ(var.get(), c.text);
    // A C++ command's arguments.
    interp.call({echo.script(), c.text});
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0], c.text);
  }
}

TEST_F(TkBindingTest, NonBmpCharacterIsOneCharacterInsideTcl) {
  // Tcl counts in its own units; the round trip must still be byte-exact.
  std::string emoji = "😀";
  EXPECT_EQ(tk::Obj(emoji).str(), emoji);
  // C0 80 is Tcl's internal two-byte form of NUL and has to become a single zero byte.
  EXPECT_EQ(tk::utf8_from_chars("\xC0\x80"), std::string(1, '\0'));
}

TEST_F(TkBindingTest, CallbackExceptionBecomesTclErrorAndBreakStopsBinding) {
  // The return type is spelled out because a body that just throws would be deduced as void. The
  // brackets in the message show that it is not evaluated on its way through Tcl.
  tk::Command fails = interp.command([](tk::Words) -> tk::Flow { throw std::runtime_error("bad [thing] 😀"); });
  try {
    interp.call({fails.script()});
    FAIL() << "expected an error";
  } catch (const tk::TclError& e) {
    EXPECT_STREQ(e.what(), "bad [thing] 😀");
  }
  tk::Command stops = interp.command([](tk::Words) { return tk::Flow::stop; });
  // Tcl's catch returns the completion code as its result, which makes the break visible as a
  // number.
  tk::Obj code = interp.call({"catch", stops.script()});
  EXPECT_EQ(code.str(), "3");  // TCL_BREAK
}

// The Tcl command lives as long as its C++ object, so leaving the inner scope must delete it.
TEST_F(TkBindingTest, DeletedCommandIsGoneFromTcl) {
  std::string name;
  {
    tk::Command c = interp.command([] {});
    // script() is a list whose first element is the command's name.
    name = interp.list_elements(c.script())[0].str();
    EXPECT_EQ(interp.call({"info", "commands", name}).str(), name);
  }
  EXPECT_EQ(interp.call({"info", "commands", name}).str(), "");
}

// Closures posted from other threads run on the interpreter's thread, in
// posting order, while a timer of the same loop keeps ticking; a failure
// becomes a background error.
TEST_F(TkBindingTest, ClosuresPostedFromOtherThreadsRunInOrderOnTheInterpretersThread) {
  tk::UiThreadQueue queue(interp);
  const std::thread::id tcl_thread = std::this_thread::get_id();
  constexpr int kPerThread = 3000;
  std::vector<int> seen[2];
  bool all_on_tcl_thread = true;
  {
    // The jthreads join at the end of this block and no update runs inside it, so all 6000
    // closures are posted before the event loop starts.
    std::jthread posters[2];
    for (int t = 0; t < 2; ++t) {
      posters[t] = std::jthread([&, t] {
        for (int i = 0; i < kPerThread; ++i) {
          queue.post([&, t, i] {
            all_on_tcl_thread = all_on_tcl_thread && std::this_thread::get_id() == tcl_thread;
            // No lock guards these vectors: that is sound because the closures run on one thread,
            // which the flag above checks.
            seen[t].push_back(i);
          });
        }
        // Posted after the 3000 closures of the same thread, so a failure must not disturb the
        // closures around it.
        if (t == 0) queue.post([] { throw std::runtime_error("closure failed"); });
      });
    }
  }
  int ticks = 0;
  // Declared before it is assigned, because the closure needs the command's own script to start
  // the next timer. It stops doing so once all closures have run.
  tk::Command tick;
  tick = interp.command([&] {
    ++ticks;
    if (seen[0].size() + seen[1].size() < 2 * kPerThread) interp.call({"after", 1, tick.script()});
  });
  interp.call({"after", 1, tick.script()});
  // The limit turns a lost closure into a failed check instead of an endless loop.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (seen[0].size() + seen[1].size() < 2 * kPerThread && std::chrono::steady_clock::now() < deadline) {
    interp.update();
  }
  // The loop can end on the last counted closure, before the throwing one or its background error
  // has been handled; this gives them their turn.
  interp.update();
  EXPECT_TRUE(all_on_tcl_thread);
  // Order is checked for each poster separately; nothing is promised between the two threads.
  for (const std::vector<int>& s : seen) {
    ASSERT_EQ(s.size(), static_cast<std::size_t>(kPerThread));
    for (int i = 0; i < kPerThread; ++i) ASSERT_EQ(s[i], i) << "posting order";
  }
  EXPECT_GE(ticks, 1) << "the timer ran while the closures did";
  ASSERT_EQ(interp.background_errors().size(), 1u);
  EXPECT_EQ(interp.background_errors()[0], "closure failed");
}

}  // namespace
}  // namespace prevadel::testing
