// TapxWaveformProcessTest.cpp — waveform chunks and file information asked of a playback unit through the mixer daemon.
#include "tapxd/ReelixFileInfoDialog.h"
#include "tapxd/TapxWaveFormData.h"

#include "controlpoints/ComponentCodes.h"
#include "controlpoints/SingleAddressSet.h"
#include "controlpoints/SingleValueSet.h"
#include "msgkit/message/Message.h"
#include "msgkit/util/TypeCodes.h"
#include "msgkit/zlib/ZLibUtilityFunctions.h"
#include "widgets/MixerChainTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace msgkit {
namespace {

using namespace component;
using msgkit_test::WaitUntilTrue;

// Runs a mixer chain with one playback unit and checks waveform and file information requests from
// end to end. StoreAnswer first places a ready answer in the chain, after which a TapxWaveFormData
// or a ReelixFileInfoDialog asks for it over the same connection. The evidence is partly the
// received data and partly the text the chain prints, which CountLines searches. An answer must be
// stored before it is asked for, and the waits are needed because replies arrive asynchronously.
size_t CountLines(const std::string& text, const std::string& what) {
  size_t n = 0;
  // Counts occurrences, not lines, so the text searched for should appear once per line.
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Stores the unit's answer for `address` through the daemon and waits until it is held.
void StoreAnswer(msgkit_test::MixerChain& run, const ControlPointAddress& address, const MessageRef& answer) {
  // The output only grows, so the count is taken before sending; otherwise an earlier stored
  // answer would end the wait at once.
  const size_t before = CountLines(run.Output(), "=m");
  ASSERT_EQ(run.chain.SetControlPointValues(SingleAddressSet(address), SingleValueSet(ControlPointValue(answer)),
                                            nullptr, 0),
            0);
  ASSERT_TRUE(WaitUntilTrue([&] { return CountLines(run.Output(), "=m") > before; })) << run.Output();
}

TEST(TapxWaveformProcessTest, ChunksAreAskedUntilThePeaksAreCompleteAndTheFileInfoIsShownAsTyped) {
  ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr);
  msgkit_test::MixerChain run({"--unit", "0"});
  ASSERT_TRUE(run.Started()) << run.Output();

  // Every chunk answer the unit gives: 100 bytes of channel 0, 40 of channel 1.
  const ControlPointAddress waveAddress(kReelix, kTrack, kShapeFactor, 0, 3);
  std::vector<uint8_t> left(100), right(40, 7);
  // Each byte equals its index, so a stored peak tells which place of which answer it came from.
  for (size_t i = 0; i < left.size(); ++i) left[i] = uint8_t(i);
  MessageRef chunk = ObtainMessageFromPool();
  ASSERT_EQ(chunk->AppendTypedData("wfres", left.data(), uint32_t(left.size()), kRawTypeCode), 0);
  ASSERT_EQ(chunk->AppendTypedData("wfres", right.data(), uint32_t(right.size()), kRawTypeCode), 0);
  StoreAnswer(run, waveAddress, CompressMessage(chunk, 9, true));

  TapxWaveFormDataRef data(new TapxWaveFormData(nullptr, 0, &run.chain, waveAddress, 250, 0, 480000));
  // Only the first chunk is asked for here; each answer makes the object ask for the next.
  ASSERT_EQ(data->RequestNextChunk(), 0);
  ASSERT_TRUE(WaitUntilTrue([&] { return data->IsComplete(); })) << data->GetReceivedCount() << "\n" << run.Output();
  // 100 + 100 + the 50 still missing of the third answer; no fourth request.
  const std::string out = run.Output();
  EXPECT_EQ(CountLines(out, "TAPX 56 wf "), 3u) << out;
  EXPECT_NE(out.find("TAPX 56 wf 250 0 480000 500000\n"), std::string::npos) << out;
  // After two answers 200 of 250 peaks are held, so the third request starts at 480000 * 200 / 250
  // = 384000 and asks for 50.
  EXPECT_NE(out.find("TAPX 56 wf 50 384000 480000 500000\n"), std::string::npos) << out;
  const uint8_t* peaks = data->GetChannelPeaks(0);
  ASSERT_NE(peaks, nullptr);
  EXPECT_EQ(peaks[99], 99);
  // Place 100 is the first byte of the second answer, and place 249 is byte 49 of the third.
  EXPECT_EQ(peaks[100], 0);
  EXPECT_EQ(peaks[249], 49) << "the third answer cut to the missing 50";
  const uint8_t* second = data->GetChannelPeaks(1);
  EXPECT_EQ(second[39], 7);
  EXPECT_EQ(second[40], 0) << "a short channel keeps zeros";

  // File information: the unit's text, with markup in the file name, shown as typed.
  MessageRef info = ObtainMessageFromPool();
  ASSERT_EQ(info->AppendString("text", String("File <b>x</b>.wav\nRate 48000\n========================================\n")), 0);
  StoreAnswer(run, ControlPointAddress(kReelix, kTrack, kMedia, kStatus, 0), info);
  auto* dialog = new ReelixFileInfoDialog(&run.chain, nullptr);
  ReelixDeckEntryRef entry(NewObject<ReelixDeckEntry>());
  entry->SetFileName(String("<b>x</b>.wav"));
  uint32_t counter = 0;
  bool sent = false;
  dialog->RequestFileInfo(0, entry.GetItem(), counter, sent);
  ASSERT_TRUE(sent);
  EXPECT_TRUE(WaitUntilTrue([&] { return dialog->IsShowingData(); })) << run.Output();
  // If the text were taken as rich text, the tags would vanish from the plain text and this
  // comparison would fail.
  EXPECT_TRUE(dialog->toPlainText().startsWith(QStringLiteral("File <b>x</b>.wav\nRate 48000")))
      << dialog->toPlainText().toStdString();
  // The file name must reach the unit unescaped as well.
  EXPECT_TRUE(WaitUntilTrue([&] { return run.Output().find("TAPX 56 fi <b>x</b>.wav\n") != std::string::npos; })) << run.Output();
  delete dialog;

  const std::string daemons = run.DaemonOutput();
  // These are the words that address and undefined behaviour sanitizers print, so a daemon built
  // with them fails the test even if its answers were right.
  EXPECT_EQ(daemons.find("AddressSanitizer"), std::string::npos) << daemons;
  EXPECT_EQ(daemons.find("runtime error"), std::string::npos) << daemons;
}

}  // namespace
}  // namespace msgkit
