#include <SDL2/SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <vector>

#include "game/Game.h"
#include "platform/media/SquareWave.h"
#include "platform/sdl/SdlAudio.h"
#include "tests/platform/sdl/SdlTestSupport.h"

namespace zorb {
namespace {

constexpr int kRate = 44100;
constexpr std::int16_t kLoud = 1000;

// A backend that sends the console's tones to a sink, as the window does.
class SoundingBackend : public test::QuietBackend {
 public:
  explicit SoundingBackend(ToneSink& sink) : sink_(sink) {}
  void ToneCalled(Console&, int, double, const Speaker::Result& r) override { sink_.Play(r); }

 private:
  ToneSink& sink_;
};

class WaveSink : public ToneSink {
 public:
  explicit WaveSink(SquareWave& w) : wave_(w) {}
  void Play(const Speaker::Result& r) override { wave_.Play(r); }

 private:
  SquareWave& wave_;
};

// The shot's chirp, played by the game's own effect on this console.
void Chirp(Console& con) {
  Game g(con);
  FireChirp(g);
}

// The frequency of a stretch of square wave: its rising edges per second.
double Frequency(const std::vector<std::int16_t>& s, std::size_t from, std::size_t count) {
  int rises = 0;
  std::size_t first = 0, last = 0;
  for (std::size_t i = from + 1; i < from + count; ++i) {
    if (s[i - 1] <= 0 && s[i] > 0) {
      if (rises == 0) first = i;
      last = i;
      ++rises;
    }
  }
  if (rises < 2) return 0;
  return (rises - 1) * static_cast<double>(kRate) / static_cast<double>(last - first);
}

std::size_t FirstSound(const std::vector<std::int16_t>& s) {
  std::size_t i = 0;
  while (i < s.size() && s[i] == 0) ++i;
  return i;
}

// What the chirp must sound like from its first sample on: 300, 200 and 100 Hz for one tick
// (2423 samples at 44100 Hz) each, then silence.
void ExpectChirp(const std::vector<std::int16_t>& s, std::size_t start) {
  constexpr std::size_t kTick = 2423;  // 44100 / 18.2 = 2423.08
  ASSERT_GE(s.size(), start + 3 * kTick + 100);
  const int want[] = {300, 200, 100};
  for (int k = 0; k < 3; ++k)
    EXPECT_NEAR(Frequency(s, start + k * kTick, kTick), want[k], want[k] * 0.02) << want[k];
  // The last tone ends on the sample; the wave stops there.
  std::size_t end = start + 3 * kTick;
  EXPECT_NE(s[end - 1], 0);
  for (std::size_t i = end + 1; i < end + 100; ++i) ASSERT_EQ(s[i], 0) << i - end;
}

TEST(SquareWave, PlaysTheChirpToneByToneForOneTickEach) {
  SquareWave wave(kRate, kLoud);
  WaveSink sink(wave);
  SoundingBackend b(sink);
  Console con(b);
  Chirp(con);
  std::vector<std::int16_t> s(3 * 2423 + 500);
  wave.Fill(s.data(), static_cast<int>(s.size()));
  EXPECT_EQ(FirstSound(s), 0u);
  ExpectChirp(s, 0);
  EXPECT_EQ(wave.Pending(), 0);
}

TEST(SquareWave, ManyTicksAreExactToTheSample) {
  SquareWave wave(kRate, kLoud);
  // 182 one-tick tones are ten seconds: 441000 samples, not 182 x 2423.
  Speaker speaker;
  speaker.SetMode(Speaker::Mode::Background);
  VirtualNs now = 0;
  std::int64_t total = 0;
  std::vector<std::int16_t> buf(4096);
  for (int i = 0; i < 182; ++i) {
    wave.Play(speaker.Tone(440, 1, now));
    now = speaker.BusyUntil();
    while (wave.Pending() > 0) {
      wave.Fill(buf.data(), 1);
      ++total;
    }
  }
  EXPECT_NEAR(static_cast<double>(total), 441000.0, 1.0);
}

TEST(SquareWave, SilencingCutsTheQueueAtOnceAndThePhaseRunsOn) {
  SquareWave wave(kRate, kLoud);
  WaveSink sink(wave);
  SoundingBackend b(sink);
  Console con(b);
  Chirp(con);
  std::vector<std::int16_t> s(1000);
  wave.Fill(s.data(), 1000);
  con.Tone(37, 0);
  EXPECT_EQ(wave.Pending(), 0);
  wave.Fill(s.data(), 1000);
  for (std::int16_t v : s) ASSERT_EQ(v, 0);

  // Two tones back to back at 100 Hz, the first 290 samples long: the wave goes on through
  // the change of tone with the one level change of its period (at 220.5 samples); a restart
  // would add two more (at 290 and 510).
  SquareWave w2(kRate, kLoud);
  Speaker sp;
  sp.SetMode(Speaker::Mode::Background);
  w2.Play(sp.Tone(100, 0.12, 0));
  w2.Play(sp.Tone(100, 1, sp.BusyUntil()));
  std::vector<std::int16_t> t(600);
  w2.Fill(t.data(), 600);
  std::vector<int> changes;
  for (int i = 1; i < 600; ++i)
    if (t[i] != t[i - 1]) changes.push_back(i);
  EXPECT_EQ(changes, (std::vector<int>{221, 441}));
}

TEST(SdlAudio, TheDiskDriverRecordsTheFireChirp) {
  std::string file = ::testing::TempDir() + "zorbling-chirp-" + std::to_string(getpid()) + ".raw";
  std::remove(file.c_str());
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
  {
    SdlAudio audio;
    ASSERT_TRUE(audio.Open()) << audio.Problem();
    SoundingBackend b(audio);
    Console con(b);
    Chirp(con);
    // The disk driver takes samples at the pace of real time; wait for the chirp to be taken,
    // then a little more so that silence follows it in the file.
    for (int i = 0; i < 300 && audio.Pending() > 0; ++i) SDL_Delay(10);
    EXPECT_EQ(audio.Pending(), 0);
    SDL_Delay(60);
  }
  SDL_Quit();
  std::ifstream in(file, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::int16_t> s(bytes.size() / 2);
  std::memcpy(s.data(), bytes.data(), s.size() * 2);
  std::size_t start = FirstSound(s);
  ASSERT_LT(start, s.size());
  ExpectChirp(s, start);
  EXPECT_EQ(std::abs(s[start]), SdlAudio::kAmplitude);
}

TEST(SdlAudio, WithoutADeviceItStaysSilentAndSaysWhy) {
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  {
    SdlAudio audio;
    EXPECT_FALSE(audio.Open());
    EXPECT_FALSE(audio.Problem().empty());
    SoundingBackend b(audio);
    Console con(b);
    Chirp(con);  // tones go nowhere, and nothing breaks
    EXPECT_EQ(audio.Pending(), 0);
  }
  SDL_Quit();
}

}  // namespace
}  // namespace zorb
