#include "zorbelin/core/anime.h"

#include "zorbelin/core/frames.h"

namespace zorbelin::core {

namespace {

// Only slots 1 to 255 exist; anything else draws nothing, whatever the counters say.
std::int32_t Drawable(std::int32_t frame) {
    return frame >= 1 && frame <= kMaxFrames ? frame : kNoFrame;
}

}  // namespace

std::int32_t AnimeStep(const AnimeSettings& s, AnimeState& st) {
    if (s.animeMode != 1) return kNoFrame;
    if (st.waitCount > 0) {
        --st.waitCount;
        return kNoFrame;
    }
    if (st.frameNo > s.patCount) {  // end of cycle
        st.waitCount = s.startWait;
        st.frameNo = 1;
        return Drawable(1);
    }
    const std::int32_t frame = st.frameNo;
    // frameNo <= patCount here, so it reaches INT32_MAX only with patCount INT32_MAX; wrap then.
    st.frameNo = static_cast<std::int32_t>(static_cast<std::uint32_t>(frame) + 1u);
    st.waitCount = s.dispTime;
    return Drawable(frame);
}

std::int64_t AnimeQuietTicks(const AnimeSettings& s, const AnimeState& st) {
    if (s.animeMode != 1) return kAnimeNeverChanges;
    return st.waitCount > 0 ? st.waitCount : 0;
}

void AnimeSkip(const AnimeSettings& s, AnimeState& st, std::int64_t n) {
    if (s.animeMode != 1 || n <= 0) return;
    // Past the quiet stretch the counters would do more than wait: never count below zero.
    const std::int64_t quiet = AnimeQuietTicks(s, st);
    st.waitCount = static_cast<std::int32_t>(st.waitCount - (n < quiet ? n : quiet));
}

}  // namespace zorbelin::core
