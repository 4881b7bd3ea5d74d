// TapxWaveFormDataTest.cpp — waveform chunk keys and answers, channel peaks, resampling, pixmaps, request tables.
#include "tapxd/TapxWaveFormData.h"

#include "TapxDisplayWidgetTestSupport.h"
#include "tapxd/TapxWavePixmapCache.h"
#include "tapxd/TapxWaveformStore.h"

#include <gtest/gtest.h>

#include <QImage>

#include <string>
#include <vector>

namespace msgkit::tapxtest {
namespace {

// Plays the answering unit for TapxWaveFormData and checks what it stores, what it asks for next
// and what is finally drawn. A recording gateway catches the requests, and Deliver hands an answer
// straight to the object, so nothing waits on a real connection. The usual path is Make,
// RequestNextChunk, Deliver, then a look at the peaks or at the follow-up key in the gateway.
// Later tests put the same objects behind a pixmap cache and a TapxWaveformStore, where new bytes,
// stops and covering ranges must reach the caches too.
const ControlPointAddress kWaveAddress(component::kReelix, component::kTrack, component::kShapeFactor, kUnit,
                                       int16_t(128 * kDeckIndex + 3));

using Channels = std::vector<std::vector<uint8_t>>;

// Appends one `wfres` item per channel, in order, so the item index is the channel number.
// Channels may differ in length, and an empty list gives a message without the field.
MessageRef Answer(const Channels& channels) {
  MessageRef m = ObtainMessageFromPool();
  for (const auto& c : channels) {
    EXPECT_EQ(m->AppendTypedData("wfres", c.data(), uint32_t(c.size()), kRawTypeCode), 0);
  }
  return m;
}

// Passes one address with one value to the receiving method. Key and address are the caller's
// choice, so a test can present an outdated or foreign answer.
void Deliver(TapxWaveFormData& data, const std::string& key, const ControlPointAddress& address,
             const ControlPointValue& value) {
  Ref<ListAddressSet> addresses(NewObject<ListAddressSet>());
  Ref<ListValueSet> values(NewObject<ListValueSet>());
  (void)addresses->GetAddresses().AppendItem(address);
  (void)values->GetValues().AppendItem(value);
  data.KeyedValuesReceived(String(key.c_str()), ControlPointAddressSetRef(addresses), ControlPointValueSetRef(values));
}

// Reads the key at the moment of delivery, so the answer fits the request now outstanding; a
// request must have gone out first.
void Deliver(TapxWaveFormData& data, const Channels& channels) {
  Deliver(data, data.GetRequestKey().Cstr(), kWaveAddress, ControlPointValue(Answer(channels)));
}

// A null channel becomes an empty vector, so a missing channel fails the comparison instead of
// being dereferenced.
std::vector<uint8_t> Bytes(const uint8_t* p, uint32_t n) { return p ? std::vector<uint8_t>(p, p + n) : std::vector<uint8_t>{}; }

// The gateway is a fixture member and so outlives the data objects, which are given its address
// and live in the test bodies.
class TapxWaveFormDataTest : public ::testing::Test {
 protected:
  // Sends nothing by itself; the first request goes out with RequestNextChunk.
  TapxWaveFormDataRef Make(uint32_t peaks, int64_t start, int64_t end) {
    return TapxWaveFormDataRef(new TapxWaveFormData(nullptr, 0, &gateway, kWaveAddress, peaks, start, end));
  }
  std::vector<std::string> Keys() const {
    std::vector<std::string> keys;
    for (const auto& r : gateway.requests) keys.push_back(r.key);
    return keys;
  }
  KeyedRecordingGateway gateway;
};

TEST_F(TapxWaveFormDataTest, ChunkKeysNameTheMissingBytesFromTheFirstUnreceived) {
  // The key holds the missing count, the start of the missing part and the end. The start is start
  // + range * received / peaks, rounded down: with 300 of 1000 peaks over 480000 samples, 700 are
  // missing from 144000 on. With 1 of 3 peaks over -4800 to 4800 it is -4800 + 3200 = -1600.
  struct Case {
    uint32_t peaks;
    int64_t start, end;
    uint32_t received;
    const char* key;
  };
  const Case cases[] = {
      {1000, 0, 480000, 0, "__tapx_wf_1000_0_480000_500000"},
      {1000, 0, 480000, 300, "__tapx_wf_700_144000_480000_500000"},
      {3, -4800, 4800, 1, "__tapx_wf_2_-1600_4800_500000"},
      // The range times the count passes 32 bits: the start is still exact.
      {3000, 0, int64_t(1) << 40, 1000, "__tapx_wf_2000_366503875925_1099511627776_500000"},
  };
  for (const Case& c : cases) {
    TapxWaveFormDataRef data = Make(c.peaks, c.start, c.end);
    ASSERT_EQ(data->RequestNextChunk(), 0);
    // A row with 0 received delivers nothing and so checks the key of the very first chunk.
    if (c.received > 0) Deliver(*data, {std::vector<uint8_t>(c.received, 1)});
    EXPECT_EQ(data->MakeChunkKey().Cstr(), std::string(c.key));
  }
  TapxWaveFormDataRef one = Make(1000, 0, 480000);
  ASSERT_EQ(one->RequestNextChunk(), 0);
  // The loop leaves four first requests and three follow-ups, and the object made after it adds
  // one: 8.
  ASSERT_EQ(gateway.requests.size(), 8u) << "five first chunks, three next chunks";
  EXPECT_EQ(gateway.requests.back().addresses, (std::vector<ControlPointAddress>{kWaveAddress}));
}

TEST_F(TapxWaveFormDataTest, EachAnswerStoresItsBytesAndAsksForTheNext) {
  TapxWaveFormDataRef data = Make(10, 0, 4800);
  ASSERT_EQ(data->RequestNextChunk(), 0);
  // The longest channel sets the received count, here 4, and the number of items sets the channel
  // count.
  Deliver(*data, {{1, 2, 3, 4}, {9, 9}});  // the short channel leaves zeros
  EXPECT_EQ(data->GetReceivedCount(), 4u);
  EXPECT_EQ(data->GetChannelCount(), 2u);
  EXPECT_EQ(Bytes(data->GetChannelPeaks(1), 10), (std::vector<uint8_t>{9, 9, 0, 0, 0, 0, 0, 0, 0, 0}));
  // Channel -1 is the merge of the channels: max(1, 9), max(2, 9), then 3 and 4 against the zeros
  // of the short channel.
  EXPECT_EQ(Bytes(data->GetChannelPeaks(-1), 4), (std::vector<uint8_t>{9, 9, 3, 4})) << "per-byte maximum";
  // Six places are still missing (10 - 4), so only 5 to 10 are stored and the rest of the answer
  // is dropped.
  Deliver(*data, {{5, 6, 7, 8, 9, 10, 11, 12, 13}, {1}});  // two past the missing count
  EXPECT_EQ(data->GetReceivedCount(), 10u);
  EXPECT_TRUE(data->IsComplete());
  EXPECT_EQ(Bytes(data->GetChannelPeaks(0), 10), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
  EXPECT_EQ(Bytes(data->GetChannelPeaks(-1), 10), (std::vector<uint8_t>{9, 9, 3, 4, 5, 6, 7, 8, 9, 10}))
      << "merged over the new bytes too";
  EXPECT_EQ(data->GetChannelPeaks(2), nullptr);
  // The second key starts at 4800 * 4 / 10 = 1920 and asks for the 6 peaks left.
  EXPECT_EQ(Keys(), (std::vector<std::string>{"__tapx_wf_10_0_4800_500000", "__tapx_wf_6_1920_4800_500000"}))
      << "complete: no further request";
}

TEST_F(TapxWaveFormDataTest, AnswersThatDoNotFitAreIgnoredOrEndTheRequest) {
  // A fitting answer brings 3 bytes and a second request. In the other rows the count stays 0 and
  // the first request remains the only one.
  struct Case {
    const char* name;
    bool stopFirst;
    std::string key;
    ControlPointAddress address;
    int32_t valueKind;  // 0 plain answer, 1 compressed, 2 not a message, 3 no items
    uint32_t received;
    size_t requests;
  };
  // Differs from kWaveAddress in the last field alone, so a comparison that skipped that field
  // would let the answer through.
  const ControlPointAddress other(component::kReelix, component::kTrack, component::kShapeFactor, kUnit, 1);
  // Must match the key that Make(8, 0, 800) produces below, or the fitting rows would be ignored
  // as well.
  const std::string current = "__tapx_wf_8_0_800_500000";
  const Case cases[] = {
      {"plain", false, current, kWaveAddress, 0, 3, 2},
      {"compressed", false, current, kWaveAddress, 1, 3, 2},
      {"not a message: empty, asks no more", false, current, kWaveAddress, 2, 0, 1},
      {"no items: no channels, asks no more", false, current, kWaveAddress, 3, 0, 1},
      {"another key (an older chunk)", false, "__tapx_wf_9_0_800_500000", kWaveAddress, 0, 0, 1},
      {"another address", false, current, other, 0, 0, 1},
      {"stopped: never asks again", true, current, kWaveAddress, 0, 0, 1},
  };
  for (const Case& c : cases) {
    // The rows share one gateway, so the count has to start from zero for each.
    gateway.requests.clear();
    TapxWaveFormDataRef data = Make(8, 0, 800);
    ASSERT_EQ(data->RequestNextChunk(), 0);
    // Stopping between request and delivery stands for an answer that was already under way.
    if (c.stopFirst) data->Stop();
    ControlPointValue value(Answer({{7, 7, 7}}));
    if (c.valueKind == 1) value = ControlPointValue(CompressMessage(Answer({{7, 7, 7}}), 9, true));
    if (c.valueKind == 2) value = ControlPointValue(int32_t(5));
    // An answer without bytes leaves the received count as it was, so asking again would repeat
    // the same key without end.
    if (c.valueKind == 3) value = ControlPointValue(ObtainMessageFromPool());
    Deliver(*data, c.key, c.address, value);
    EXPECT_EQ(data->GetReceivedCount(), c.received) << c.name;
    EXPECT_EQ(gateway.requests.size(), c.requests) << c.name;
  }
}

// Columns are spread so that the first and last meet the first and last byte. Narrowing 8 bytes to
// 4 columns fits groups starting at bytes 0, 2, 5 and 7 (column * 7 / 3, rounded), with maxima 9,
// 8, 7 and 5. With only 4 bytes received the group at 5 has not begun to arrive, so two columns
// remain. When widening, 33 is a third of the way from 0 to 100.
TEST(TapxWaveformResampleTest, WidensByInterpolationNarrowsByMaximumAndStopsAtMissingBytes) {
  struct Case {
    const char* name;
    std::vector<uint8_t> peaks;
    uint32_t received, width;
    std::vector<uint8_t> columns;
  };
  const Case cases[] = {
      {"same width copies what arrived", {1, 2, 3, 4}, 3, 4, {1, 2, 3}},
      {"one pixel shows the first byte", {5, 9, 7}, 3, 1, {5}},
      {"twice as wide interpolates", {0, 100}, 2, 4, {0, 33, 100, 100}},
      {"zooming in stops at the first missing byte", {0, 100, 200}, 1, 6, {0, 40}},
      {"half as wide takes the maximum", {1, 9, 3, 4, 8, 2, 7, 5}, 8, 4, {9, 8, 7, 5}},
      {"zooming out stops at the first missing byte", {1, 9, 3, 4, 8, 2, 7, 5}, 4, 4, {9, 8}},
      {"nothing received", {1, 2}, 0, 4, {}},
  };
  for (const Case& c : cases) {
    // The filler shows up in the comparison if the function counts a column it did not write.
    std::vector<uint8_t> out(c.width, 0xee);
    const uint32_t n = ResamplePeaks(c.peaks.data(), uint32_t(c.peaks.size()), c.received, c.width, out.data());
    out.resize(n);
    EXPECT_EQ(out, c.columns) << c.name;
  }
}

TEST_F(TapxWaveFormDataTest, PixmapsAreDrawnOnceInsideTheWidthLimits) {
  // Pixmaps need a running GUI application object.
  ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr);
  TapxWaveFormDataRef data = Make(4, 0, 4000);
  ASSERT_EQ(data->RequestNextChunk(), 0);
  TapxWavePixmapCache cache(data);
  EXPECT_TRUE(RenderWaveformPixmap(cache, 0, Qt::white, 0, 4000, 4, 41).isNull()) << "no channels yet";
  Deliver(*data, {{255, 0, 128, 0}});
  // The pixmap covers the whole range of the data, not just the view: width = 4000 * viewWidth /
  // viewEnd. A view of 1000 samples in 4 pixels gives 16, and one of 4000000 gives less than a
  // pixel. With viewEnd 1 and 5 pixels it would be 20000, past the limit, while 16384 itself is
  // still drawn. An empty view has no scale to divide by.
  struct Case {
    const char* name;
    int64_t viewEnd;
    int32_t viewWidth;
    int32_t expectedWidth;  // 0: null
  };
  const Case cases[] = {
      {"one pixel per byte", 4000, 4, 4},
      {"zoomed in four times", 1000, 4, 16},
      {"narrower than a pixel", 4000000, 4, 0},
      {"wider than 16384 pixels", 1, 5, 0},
      {"exactly 16384", 1000, 4096, 16384},
      {"empty view", 0, 4, 0},
  };
  for (const Case& c : cases) {
    const QPixmap p = RenderWaveformPixmap(cache, 0, Qt::white, 0, c.viewEnd, c.viewWidth, 41);
    EXPECT_EQ(p.isNull() ? 0 : p.width(), c.expectedWidth) << c.name;
  }
  const QImage image = RenderWaveformPixmap(cache, 5, Qt::white, 0, 4000, 4, 41).toImage();
  ASSERT_EQ(image.height(), 41);
  // The middle row is 20, and 41 * 255 / 512 rounds down to 20 rows each way.
  for (int32_t y = 0; y < 41; ++y) EXPECT_EQ(image.pixelColor(0, y), QColor(Qt::black)) << "peak 255 spans 0-40, y " << y;
  EXPECT_EQ(image.pixelColor(2, 20 - 10), QColor(Qt::black));
  EXPECT_EQ(image.pixelColor(2, 20 - 11), QColor(Qt::white)) << "128 spans 41 * 128 / 512 = 10 each way";
  // Column 1 has peak 0, so the row next to the middle keeps the background.
  EXPECT_EQ(image.pixelColor(1, 19), QColor(Qt::white));

  // The renderings above have already filled the cache for white at 4 by 41; without them this
  // lookup would report a new pixmap.
  bool isNew = false;
  TapxPixmapAndColor* first = cache.GetPixmap(0, Qt::white, 4, 41, isNew);
  EXPECT_FALSE(isNew) << "same colour and size: kept";
  EXPECT_NE(cache.GetPixmap(0, Qt::red, 4, 41, isNew), nullptr);
  EXPECT_TRUE(isNew) << "another colour: drawn anew";
  (void)first;
}

// A request goes when later ones cover its whole range, alone or together. In the third row 0-2000
// and 1500-4000 jointly cover 1000-3000, so it is dropped, while 0-2000 stays because only its
// last 500 are covered again. An older, wider range survives a later one inside it.
TEST_F(TapxWaveFormDataTest, LaterRequestsCoveringARangeReplaceItDisjointOnesStay) {
  struct Case {
    const char* name;
    std::vector<std::pair<int64_t, int64_t>> ranges;
    std::vector<int64_t> keptStarts;
  };
  const Case cases[] = {
      {"a wider later range", {{1000, 2000}, {0, 3000}}, {0}},
      {"a disjoint later range", {{1000, 2000}, {5000, 6000}}, {1000, 5000}},
      {"two later ranges cover it together", {{1000, 3000}, {0, 2000}, {1500, 4000}}, {0, 1500}},
      {"a later range inside it", {{0, 3000}, {1000, 2000}}, {0, 1000}},
  };
  for (const Case& c : cases) {
    int32_t repaints = 0;
    // The callback refers to the counter, which is declared first so that it outlives the store.
    TapxWaveformStore store([&] { ++repaints; });
    std::vector<TapxWaveFormData*> made;
    for (const auto& r : c.ranges) {
      TapxWaveFormDataRef data = Make(10, r.first, r.second);
      made.push_back(data.GetItem());
      ASSERT_EQ(store.StartRequest(String("k"), 3, data), 0) << c.name;
    }
    std::vector<int64_t> kept, shown;
    for (uint32_t i = 0; i < store.GetRequests(String("k"))->GetNumItems(); ++i) {
      kept.push_back((*store.GetRequests(String("k")))[i]->GetRangeStart());
    }
    // The track's list ends at the first null, so no separate count is needed.
    for (uint32_t i = 0; store.GetWaveFormData(3, i) != nullptr; ++i) shown.push_back(store.GetWaveFormData(3, i)->GetRangeStart());
    EXPECT_EQ(kept, c.keptStarts) << c.name;
    EXPECT_EQ(shown, c.keptStarts) << c.name << ": the track's caches follow";
    // Each StartRequest repaints once, also when it replaces an older request.
    EXPECT_EQ(repaints, int32_t(c.ranges.size())) << c.name;
  }
}

TEST_F(TapxWaveFormDataTest, TheLeastRecentlyUsedContentKeyGoesAt501) {
  // The store also works without a repaint callback.
  TapxWaveformStore store(nullptr);
  // Runs one past the limit, so the last key added pushes one out. Spreading the keys over seven
  // tracks shows that the limit counts keys, not the requests of one track.
  for (int32_t i = 0; i <= int32_t(kMaxWaveformContentKeys); ++i) {
    // Touched just before the last key arrives, key1 moves behind the others. Key0 is then
    // dropped, which leaves key2 as the oldest.
    if (i == 500) EXPECT_TRUE(store.TouchContentKey(String("key1")));
    ASSERT_EQ(store.StartRequest(String(("key" + std::to_string(i)).c_str()), uint8_t(i % 7), Make(4, 0, 400)), 0);
  }
  EXPECT_EQ(store.GetContentKeyCount(), kMaxWaveformContentKeys);
  EXPECT_EQ(store.GetRequests(String("key0")), nullptr) << "the first used is dropped";
  EXPECT_NE(store.GetRequests(String("key1")), nullptr) << "touched, so it survives";
  EXPECT_NE(store.GetRequests(String("key500")), nullptr);
  EXPECT_EQ(*store.GetOldestContentKey(), String("key2"));
}

TEST_F(TapxWaveFormDataTest, StoppingKeepsBytesAndArrivingBytesClearRenderedPixmaps) {
  ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr);
  int32_t repaints = 0;
  TapxWaveformStore store([&] { ++repaints; });
  TapxWaveFormDataRef data = Make(4, 0, 4000);
  ASSERT_EQ(store.StartRequest(String("k"), 3, data), 0);
  EXPECT_TRUE(store.IsTrackRendering(3));
  Deliver(*data, {{10, 20}});
  const TapxWavePixmapCacheRef cache = (*store.GetCaches(3))[0];
  EXPECT_FALSE(RenderWaveformPixmap(*cache, 0, Qt::white, 0, 4000, 4, 20).isNull());
  EXPECT_TRUE(cache->HasPixmaps());
  // Taken before the stop, this is the key of the follow-up request. The late answer below
  // therefore fits in key and address, and only the stopped state can turn it away.
  const std::string lastKey = data->GetRequestKey().Cstr();
  store.StopWaveformRendering(3);
  EXPECT_FALSE(store.IsTrackRendering(3));
  EXPECT_TRUE(data->IsStopped());
  const size_t requests = gateway.requests.size();
  Deliver(*data, lastKey, kWaveAddress, ControlPointValue(Answer({{1, 1}})));
  EXPECT_EQ(gateway.requests.size(), requests) << "a stopped request never asks again";
  EXPECT_EQ(data->GetReceivedCount(), 2u) << "the late answer is ignored, the bytes stay";
  EXPECT_TRUE(cache->HasPixmaps());

  TapxWaveFormDataRef second = Make(4, 0, 4000);
  // The same range under another content key does not replace the first request, so the track now
  // has two caches.
  ASSERT_EQ(store.StartRequest(String("other"), 3, second), 0);
  const TapxWavePixmapCacheRef secondCache = (*store.GetCaches(3))[1];
  // Bytes must arrive before rendering, since without channels there is no pixmap to clear later.
  Deliver(*second, {{5}});
  (void)RenderWaveformPixmap(*secondCache, 0, Qt::white, 0, 4000, 4, 20);
  ASSERT_TRUE(secondCache->HasPixmaps());
  Deliver(*second, {{6}});
  EXPECT_FALSE(secondCache->HasPixmaps()) << "new bytes: rendered again";
  EXPECT_TRUE(cache->HasPixmaps()) << "another request's pixmaps stay";
  store.ForgetWaveFormData(data.GetItem());
  // The entries after a forgotten one move up, so the second request is now at index 0.
  EXPECT_EQ(store.GetWaveFormData(3, 0), second.GetItem());
  store.ForgetWaveFormData(second.GetItem());
  EXPECT_EQ(store.GetCaches(3), nullptr) << "an empty track leaves the table";
}

TEST(TapxWaveformContentKeyTest, KeyChangesWithAnyPartOfTheEntryIdentity) {
  ReelixDeckEntryRef e = MakeEntry("a.wav", {0}, 0, 48000);
  e->SetFileOffset(100);
  e->SetLoops(2);
  e->SetLoopStart(10);
  e->SetLoopEnd(20);
  // Only the 5 of 0x105 appears in the key. File offset, loop count, loop start and loop end stand
  // in the order 100, 2, 10, 20 around the 48000, and the file name comes last.
  EXPECT_EQ(std::string(MakeWaveformContentKey(0x105, 2, 3, *e).Cstr()), "2:3-5-0-100-48000-2-10-20-a.wav");
  const String before = MakeWaveformContentKey(1, 2, 3, *e);
  // A change of one sample in the file offset must already give another key, or the peaks of a
  // different part would be reused.
  e->SetFileOffset(101);
  EXPECT_NE(MakeWaveformContentKey(1, 2, 3, *e), before);
}

}  // namespace
}  // namespace msgkit::tapxtest
