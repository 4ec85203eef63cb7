/*
 * Gives the main window's handlers fixed numbers, which they pass to Protect() and ProtectVoid()
 * so that a logged failure can be traced to its command. Some constants are the base of a block to
 * which a handler adds an index. The entries are not sorted by value, so the whole list has to be
 * searched before a number is given out.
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
// Belongs to the menu command; kEnterDatabaseMode is a separate number.
inline constexpr std::uint16_t kDBModus = 2008;
inline constexpr std::uint16_t kTreeChange = 2009;
inline constexpr std::uint16_t kGridClick = 2010;
inline constexpr std::uint16_t kTimer = 2011;
inline constexpr std::uint16_t kGridKey = 2012;
inline constexpr std::uint16_t kGridWheel = 2014;
// The block is full: 2021 is taken by kFullScreen, so a seventh entry would collide.
inline constexpr std::uint16_t kDisplayNormal = 2015; // 2015..2020: normal, grey, optimised, left, right, unturned
inline constexpr std::uint16_t kBilderliste = 2024;
inline constexpr std::uint16_t kOrdnerbaum = 2025;
inline constexpr std::uint16_t kFullScreen = 2021;
inline constexpr std::uint16_t kBuildPreview = 2026;
inline constexpr std::uint16_t kBuildThumbnail = 2027;
inline constexpr std::uint16_t kPictureKeywordTree = 2028;
inline constexpr std::uint16_t kEnterDatabaseMode = 2029;
inline constexpr std::uint16_t kEnterFileMode = 2030;
inline constexpr std::uint16_t kShowExportList = 2032;
inline constexpr std::uint16_t kInfoFields = 2033;
// Shared by the menu command and OpenPicture(), so the number alone does not tell which of them
// failed.
inline constexpr std::uint16_t kOpenImage = 2023;
inline constexpr std::uint16_t kColumnWidths = 2500;
// 2501..2505: the layouts of the pages "Thumbnails", "Vorschau",
// "Bildinformationen", "Bildinhalt" and "Technische Informationen".
inline constexpr std::uint16_t kThumbnailLayout = 2501;
inline constexpr std::uint16_t kPreviewLayout = 2502;
inline constexpr std::uint16_t kInfoLayout = 2503;
inline constexpr std::uint16_t kKeywordPageLayout = 2504;
inline constexpr std::uint16_t kTechPageLayout = 2505;
inline constexpr std::uint16_t kTitleReset = 2506;
inline constexpr std::uint16_t kListReset = 2507;
inline constexpr std::uint16_t kListFill = 2508;
inline constexpr std::uint16_t kTitleLabel = 2511;
inline constexpr std::uint16_t kEditPicture = 2513;
inline constexpr std::uint16_t kAddImage = 2514;
inline constexpr std::uint16_t kImport = 2515;
inline constexpr std::uint16_t kActivate = 2528;
inline constexpr std::uint16_t kShowCurrentPicture = 2509;
inline constexpr std::uint16_t kThumbnailPage = 2512;
// SetThumbSize() adds 0, 1 or 2. A fourth size would run into kNextPage.
inline constexpr std::uint16_t kThumbSize = 2521; // 2521..2523: 50, 100, 150 %
// The order must match TPaging, and 2528 is already kActivate.
inline constexpr std::uint16_t kNextPage = 2524;  // 2524..2527: next, previous, first, last (TThumbnailPage::TPaging)
inline constexpr std::uint16_t kThumbClick = 2529;
inline constexpr std::uint16_t kSort = 2532;
inline constexpr std::uint16_t kOptionen = 2535;
inline constexpr std::uint16_t kUpdate = 2536;
// Used for the file dialog as well as for loading, encoding and writing in SaveCurrentPicture().
inline constexpr std::uint16_t kSaveImage = 2538;
inline constexpr std::uint16_t kDeleteImage = 2539;
inline constexpr std::uint16_t kFavorit = 2555;
inline constexpr std::uint16_t kAddToExportList = 2548;
inline constexpr std::uint16_t kExport = 2549;
inline constexpr std::uint16_t kXmpSchreiben = 2559;
inline constexpr std::uint16_t kUeber = 2550;
inline constexpr std::uint16_t kThumbKeys = 2551;

} // namespace orv::frmmaincodes
