#pragma once
// The eight numbers of ZORBELIN.INI, in the order they are read.

#include <cstdint>

namespace zorbelin::core {

inline constexpr const char* kSettingsFileName = "ZORBELIN.INI";
inline constexpr const char* kPictureFolderName = "GRP";

struct SettingKey {
    const char* section;
    const char* key;
};

// Reading order: WIDTH, HEIGHT, YPOSI, XPOSI, ANIME, STARTWAIT, DISPTIME, PATCNT.
inline constexpr SettingKey kSettingKeys[8] = {
    {"GRP_INFO", "WIDTH"},    {"GRP_INFO", "HEIGHT"}, {"WND_POSI", "YPOSI"},
    {"WND_POSI", "XPOSI"},    {"ANI_INFO", "ANIME"},  {"ANI_INFO", "STARTWAIT"},
    {"ANI_INFO", "DISPTIME"}, {"ANI_INFO", "PATCNT"},
};
inline constexpr const char* kFrameSection = "ANI_INFO";

}  // namespace zorbelin::core
