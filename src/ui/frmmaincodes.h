/*
 * Gives the error log one number for each guarded action of the main window, so that an entry
 * points to the handler it came from. The values are plain compile-time constants without any
 * logic. They lie in two blocks, 2001 to 2033 and 2509 to 2555, and no value occurs twice.
 */
#pragma once
// Error-log codes of the main window's handlers (layer 2).
#include <cstdint>

namespace orv::frmmaincodes {

inline constexpr std::uint16_t kDestroy = 2001;
inline constexpr std::uint16_t kClose = 2002;
inline constexpr std::uint16_t kFolderExpand = 2003;
inline constexpr std::uint16_t kResize = 2004;
inline constexpr std::uint16_t kUpperPageChange = 2005;
inline constexpr std::uint16_t kLowerPageChange = 2006;
inline constexpr std::uint16_t kDateiModus = 2007;
inline constexpr std::uint16_t kDBModus = 2008;
inline constexpr std::uint16_t kTreeChange = 2009;
inline constexpr std::uint16_t kGridClick = 2010;
inline constexpr std::uint16_t kTimer = 2011;
// Only the base is named: the third entry, optimised, is 2015 + 2 = 2017. The numbers up to 2020
// must therefore stay unused by other constants.
inline constexpr std::uint16_t kDisplayNormal = 2015; // 2015..2020: normal, grey, optimised, left, right, unturned
inline constexpr std::uint16_t kBilderliste = 2024;
inline constexpr std::uint16_t kOrdnerbaum = 2025;
inline constexpr std::uint16_t kBuildThumbnail = 2027;
inline constexpr std::uint16_t kInfoFields = 2033;
// The list is not sorted by number, so search all of it before giving out a new code.
inline constexpr std::uint16_t kOpenImage = 2023;
inline constexpr std::uint16_t kAddImage = 2514;
inline constexpr std::uint16_t kImport = 2515;
inline constexpr std::uint16_t kActivate = 2528;
inline constexpr std::uint16_t kShowCurrentPicture = 2509;
inline constexpr std::uint16_t kThumbnailPage = 2512;
inline constexpr std::uint16_t kThumbSize = 2521; // 2521..2523: 50, 100, 150 %
// This range is closed in on both sides: 2523 is the last thumbnail size and 2528 is kActivate, so
// a fifth page command needs a number elsewhere.
inline constexpr std::uint16_t kNextPage = 2524;  // 2524..2527: next, previous, first, last
inline constexpr std::uint16_t kThumbClick = 2529;
inline constexpr std::uint16_t kSort = 2532;
inline constexpr std::uint16_t kOptionen = 2535;
inline constexpr std::uint16_t kUpdate = 2536;
inline constexpr std::uint16_t kSaveImage = 2538;
inline constexpr std::uint16_t kDeleteImage = 2539;
inline constexpr std::uint16_t kFavorit = 2555;
inline constexpr std::uint16_t kAddToExportList = 2548;
inline constexpr std::uint16_t kExport = 2549;
inline constexpr std::uint16_t kUeber = 2550;
inline constexpr std::uint16_t kThumbKeys = 2551;
inline constexpr std::uint16_t kBackupKom = 2540;
inline constexpr std::uint16_t kRestoreData = 2541;

} // namespace orv::frmmaincodes
