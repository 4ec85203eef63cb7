#pragma once
// Error codes: each module numbers its operations within its own range. A module
// adds the codes of its operations here, next to its range.
#include <cstdint>

namespace orv::err {

struct Range {
    std::uint16_t First, Last;
    std::uint8_t Layer;
};

// Module ranges.
inline constexpr Range kRangeDataImages{1000, 1056, 1};
inline constexpr Range kRangeDataTree{3100, 3105, 1};
inline constexpr Range kRangeDataUpdate{6150, 6152, 1};
inline constexpr Range kRangeFrmMain{2000, 2560, 2};
inline constexpr Range kRangeUglobal{3000, 3002, 3};
inline constexpr Range kRangeFolderTree{3051, 3052, 3};
inline constexpr Range kRangePictureList{3370, 3375, 3};
inline constexpr Range kRangeFrmVollbild{3200, 3246, 2};
inline constexpr Range kRangeInputQuery{3250, 3252, 2};
inline constexpr Range kRangeAddImage{3302, 3306, 2};
inline constexpr Range kRangeStatus{3312, 3314, 2};
inline constexpr Range kRangeImport{3315, 3320, 2};
inline constexpr Range kRangeSelectPfad{3325, 3329, 2};
inline constexpr Range kRangeMerkmale{3340, 3344, 2};
inline constexpr Range kRangeNewImage{3351, 3363, 2};
inline constexpr Range kRangeVollopt{3400, 3405, 2};
inline constexpr Range kRangePictureView{3410, 3418, 2};
inline constexpr Range kRangeOptionen{4001, 4054, 2};
inline constexpr Range kRangeExport{4100, 4127, 2};
inline constexpr Range kRangeEditPicture{5000, 5515, 2};
inline constexpr Range kRangeEffectDialogs{6000, 6109, 2};
inline constexpr Range kRangeBackup{7000, 7005, 2};
inline constexpr Range kRangeRestore{7010, 7014, 2};
inline constexpr Range kRangeInitFrmMain{7020, 7021, 2};
inline constexpr Range kRangeESearch{7030, 7037, 2};

// Start-up and global state.
inline constexpr std::uint16_t kFrmMainCreate = 2000;
inline constexpr std::uint16_t kInit = 3000;
inline constexpr std::uint16_t kFreeGlobals = 3001;
inline constexpr std::uint16_t kLoadOptionen = 3002;
inline constexpr std::uint16_t kInitFrmMain = 7020;
inline constexpr std::uint16_t kInitFrmMainCaptions = 7021;

// Image container TOrvDIBImage (layer 3): its own range beside the picture-list unit.
inline constexpr Range kRangeOrvDIBImage{3380, 3382, 3};
inline constexpr std::uint16_t kLoadFromFile = 3380;
inline constexpr std::uint16_t kAssign = 3381;
inline constexpr std::uint16_t kAssignGraphic = 3382;
// Picture building of the main window (layer 2).
inline constexpr std::uint16_t kBuildVorschau = 2026;
inline constexpr std::uint16_t kBuildThumbnail = 2027;
inline constexpr std::uint16_t kLoadOrgImage = 2510;

// Schema update (Tdataupdate).
inline constexpr std::uint16_t kDataUpdateCreate = 6150;
inline constexpr std::uint16_t kDataUpdateStep1 = 6151;
inline constexpr std::uint16_t kDataUpdateStep2 = 6152;

// Folder tree and file listing (layer 3). BuildFileTree writes 3050, just below the range.
inline constexpr std::uint16_t kBuildFileTree = 3050;
inline constexpr std::uint16_t kExpandFileTree = 3051;
inline constexpr std::uint16_t kGetFileList = 3052;

// Message table codes (ErrorText).
inline constexpr std::uint16_t kMsgUnexpected = 1;
inline constexpr std::uint16_t kMsgUnknown = 2;
inline constexpr std::uint16_t kMsgBackupDirInvalid = 129;
inline constexpr std::uint16_t kMsgBackupNameEmpty = 130;
inline constexpr std::uint16_t kMsgNoBackupData = 131;
inline constexpr std::uint16_t kMsgSearchTooGeneral = 160;
inline constexpr std::uint16_t kMsgFileListFailed = 0x1111;
inline constexpr std::uint16_t kMsgFileLoadFailed = 0x1112;
inline constexpr std::uint16_t kMsgDbLoadFailed = 0x1113;

} // namespace orv::err
