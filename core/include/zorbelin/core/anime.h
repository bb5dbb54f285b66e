#pragma once
// One animation step per tick: wait, draw the next frame, or end the cycle.

#include <cstdint>

namespace zorbelin::core {

struct AnimeSettings {
    std::int32_t animeMode = 0;
    std::int32_t patCount = 0;
    std::int32_t startWait = 0;
    std::int32_t dispTime = 0;
};

struct AnimeState {
    std::int32_t frameNo = 0;
    std::int32_t waitCount = 0;
};

inline constexpr std::int32_t kNoFrame = -1;

// Advances the counters by one tick; returns the slot to draw, or kNoFrame when nothing is drawn.
// Only AnimeMode 1 animates. A frame number outside the table's usable slots 1 to 255 (slot 0
// before start-up has set the counters, or frames past 255) also gives kNoFrame, while the
// counters advance exactly as for any other frame, so no caller can index past the table.
std::int32_t AnimeStep(const AnimeSettings& s, AnimeState& st);

// No tick of the animation ever draws or changes anything beyond its wait.
inline constexpr std::int64_t kAnimeNeverChanges = INT64_MAX;

// How many of the coming ticks only count a wait down: AnimeStep would draw nothing on them and
// change nothing but the wait. kAnimeNeverChanges when the animation is off. A timer may sleep
// through that many ticks and have AnimeSkip account for them.
std::int64_t AnimeQuietTicks(const AnimeSettings& s, const AnimeState& st);

// The counters after n quiet ticks (at most AnimeQuietTicks), exactly as n AnimeStep calls would
// leave them.
void AnimeSkip(const AnimeSettings& s, AnimeState& st, std::int64_t n);

}  // namespace zorbelin::core
