/*
 * Gives failures their numbers for the error log and records which numbers belong to which module.
 * A FailureSite takes one of the operation codes together with a layer written out beside it;
 * nothing here links a code to its Range, so the two have to be kept in step by hand. The ranges
 * do not overlap, but some codes lie just outside the range of their module. FailNextAt finds a
 * body by its code alone and reads 0 as disarmed, so a code must not be 0. The table at the end
 * holds message numbers in the same 16-bit type.
 */
#pragma once
// Error codes: each module numbers its operations within its own range. A module
// adds the codes of its operations here, next to its range.
#include <cstdint>

namespace orv::err {

// Both bounds belong to the range: 3100 to 3105 covers six codes, and kMoveRubrik is the last of
// them. Layer takes the numbers of the enum in errorlog.h: 1 data, 2 window, 3 unit. The fields
// are filled by position, and swapped bounds would still compile, whereas a bound above 65535 is
// refused by the braces.
struct Range {
    std::uint16_t First, Last;
    std::uint8_t Layer;
};

// Module ranges.
inline constexpr Range kRangeDataImages{1000, 1056, 1};
// The layer cannot be read off the number: 3051 belongs to layer 3, 3100 to layer 1 and 3200 to
// layer 2.
inline constexpr Range kRangeDataTree{3100, 3105, 1};
inline constexpr Range kRangeDataUpdate{6150, 6152, 1};
inline constexpr Range kRangeDataInhalt{6160, 6164, 1};
inline constexpr Range kRangeFrmMain{2000, 2560, 2};
inline constexpr Range kRangeUglobal{3000, 3002, 3};
inline constexpr Range kRangeFolderTree{3051, 3052, 3};
inline constexpr Range kRangePictureList{3370, 3375, 3};
inline constexpr Range kRangeFrmVollbild{3200, 3246, 2};
inline constexpr Range kRangeInputQuery{3250, 3252, 2};
// The codes of the picture-file import lie around this range rather than in it: 3300 and 3301 come
// before it, 3310 and 3311 between it and kRangeStatus.
inline constexpr Range kRangeAddImage{3302, 3306, 2};
inline constexpr Range kRangeStatus{3312, 3314, 2};
inline constexpr Range kRangeImport{3315, 3320, 2};
inline constexpr Range kRangeSelectPfad{3325, 3329, 2};
inline constexpr Range kRangeMerkmale{3340, 3344, 2};
inline constexpr Range kRangeNewImage{3351, 3363, 2};
inline constexpr Range kRangeVollopt{3400, 3405, 2};
inline constexpr Range kRangePictureView{3410, 3418, 2};
inline constexpr Range kRangeVispro{3420, 3449, 2};
inline constexpr Range kRangeOptionen{4001, 4054, 2};
inline constexpr Range kRangeExport{4100, 4127, 2};
inline constexpr Range kRangeEditPicture{5000, 5515, 2};
inline constexpr Range kRangeEffectDialogs{6000, 6109, 2};
inline constexpr Range kRangeBackup{7000, 7005, 2};
inline constexpr Range kRangeRestore{7010, 7014, 2};
inline constexpr Range kRangeInitFrmMain{7020, 7021, 2};
inline constexpr Range kRangeESearch{7030, 7037, 2};
// Numbered among the window ranges of the 7000s, yet layer 1; it ends at 7049, the highest number
// assigned in this header.
inline constexpr Range kRangeDataBackup{7040, 7049, 1};

// Start-up and global state.
inline constexpr std::uint16_t kFrmMainCreate = 2000;
// Three codes fill kRangeUglobal completely. They go with layer 3, while kFrmMainCreate above and
// the two 7020 codes below lie in ranges of layer 2.
inline constexpr std::uint16_t kInit = 3000;
inline constexpr std::uint16_t kFreeGlobals = 3001;
inline constexpr std::uint16_t kLoadOptionen = 3002;
inline constexpr std::uint16_t kInitFrmMain = 7020;
inline constexpr std::uint16_t kInitFrmMainCaptions = 7021;

// Image container TOrvDIBImage (layer 3): its own range beside the picture-list unit.
inline constexpr Range kRangeOrvDIBImage{3380, 3382, 3};
// All three numbers of the range are taken; 3383 to 3389 are unclaimed before the image operations
// begin at 3390.
inline constexpr std::uint16_t kLoadFromFile = 3380;
inline constexpr std::uint16_t kAssign = 3381;
inline constexpr std::uint16_t kAssignGraphic = 3382;
// Image operations, the undo list and the work image (layer 3).
inline constexpr Range kRangeImageOperations{3390, 3392, 3};
inline constexpr std::uint16_t kImageOperation = 3390;
inline constexpr std::uint16_t kUndoList = 3391;
inline constexpr std::uint16_t kWorkImage = 3392;
// Picture building of the main window (layer 2).
inline constexpr std::uint16_t kBuildVorschau = 2026;
inline constexpr std::uint16_t kBuildThumbnail = 2027;
// Same module as the two codes above despite the gap; kRangeFrmMain runs from 2000 to 2560 and
// covers all three.
inline constexpr std::uint16_t kLoadOrgImage = 2510;

// Schema update (Tdataupdate).
inline constexpr std::uint16_t kDataUpdateCreate = 6150;
// 6150 to 6152 are all used; 6153 to 6159 are unclaimed here, so a further step can extend the
// range without meeting 6160.
inline constexpr std::uint16_t kDataUpdateStep1 = 6151;
inline constexpr std::uint16_t kDataUpdateStep2 = 6152;

// Content hashes of the originals (schema step and TdataInhalt).
inline constexpr std::uint16_t kSchemaContentHash = 6160;
// kSchemaContentHash comes from kRangeDataInhalt, although the other schema steps number from
// 6150. With it the five codes 6160 to 6164 fill that range.
inline constexpr std::uint16_t kFindInhalt = 6161;
inline constexpr std::uint16_t kFillInhalt = 6162;
inline constexpr std::uint16_t kDuplicates = 6163;
inline constexpr std::uint16_t kWriteSidecar = 6164;

// Folder tree and file listing (layer 3). BuildFileTree writes 3050, just below the range.
inline constexpr std::uint16_t kBuildFileTree = 3050;
inline constexpr std::uint16_t kExpandFileTree = 3051;
inline constexpr std::uint16_t kGetFileList = 3052;

// Import of picture files (layer 2): AddPictureFile for the batch import and
// for the single add, stored picture / reference, and the batch run.
inline constexpr std::uint16_t kAddPictureFileSingle = 3300;
// Stored picture and reference differ by one in both pairs: 3300 and 3301 for the single add, 3310
// and 3311 for the batch import.
inline constexpr std::uint16_t kAddPictureFileSingleLink = 3301;
inline constexpr std::uint16_t kAddPictureFileImport = 3310;
inline constexpr std::uint16_t kAddPictureFileImportLink = 3311;
inline constexpr std::uint16_t kStatusRun = 3313;

// Picture records (Tdataimages, layer 1).
inline constexpr std::uint16_t kDataImagesCreate = 1000;
// The range 1000 to 1056 is shared by four blocks of this header: records, lists, visual programs
// and keywords. Look through all of them before taking a number. 1003, 1011, 1023 and 1038 have no
// constant here, and 1057, the next after the range, is already kLoadExportRows.
inline constexpr std::uint16_t kLoadImageRecord = 1012;
inline constexpr std::uint16_t kLoadOrgImageID = 1014;
inline constexpr std::uint16_t kLoadThumbImageID = 1015;
inline constexpr std::uint16_t kLoadFormat = 1016;
inline constexpr std::uint16_t kLoadPicture = 1017;
inline constexpr std::uint16_t kIsFavorit = 1018;
inline constexpr std::uint16_t kLoadBildInfo = 1019;
inline constexpr std::uint16_t kLoadImageDetails = 1020;
inline constexpr std::uint16_t kGraphicFromStream = 1021;
inline constexpr std::uint16_t kReadTextureVector = 1026;
inline constexpr std::uint16_t kAddImageToDB = 1027;
// Same value as kAddImageToDB, so a log record with 1027 does not tell the two apart, and
// FailNextAt(1027) hits whichever body protected under that number runs first on the thread.
inline constexpr std::uint16_t kAddJpegImage = 1027;
inline constexpr std::uint16_t kAddImageLinkToDB = 1028;
inline constexpr std::uint16_t kAddOrgImageLink = 1029;
inline constexpr std::uint16_t kAddBildInfo = 1030;
inline constexpr std::uint16_t kAddTimeStamp = 1031;
inline constexpr std::uint16_t kAddTextur = 1032;
inline constexpr std::uint16_t kAddJahrNode = 1033;
inline constexpr std::uint16_t kAddMonatNode = 1034;
inline constexpr std::uint16_t kAddTagNode = 1036;
inline constexpr std::uint16_t kAddFavorit = 1037;
inline constexpr std::uint16_t kUpdateTitel = 1039;
inline constexpr std::uint16_t kUpdateAutor = 1040;
inline constexpr std::uint16_t kUpdateKommentar = 1041;
inline constexpr std::uint16_t kUpdateQualitaet = 1042;
inline constexpr std::uint16_t kDeleteFavorit = 1043;
inline constexpr std::uint16_t kUpdateStatus = 1044;
inline constexpr std::uint16_t kUpdateFormat = 1045;
inline constexpr std::uint16_t kDeleteImage = 1046;
inline constexpr std::uint16_t kAddOrgImage = 1055;

// Archive tree (Tdatatree, layer 1).
inline constexpr std::uint16_t kDataTreeCreate = 3100;
inline constexpr std::uint16_t kBuildOrdnerTree = 3101;
inline constexpr std::uint16_t kBuildRubrikenTree = 3102;
inline constexpr std::uint16_t kInsertRubrikToDB = 3103;
inline constexpr std::uint16_t kRenameRubrik = 3104;
inline constexpr std::uint16_t kMoveRubrik = 3105;
// Picture lists, look-up lists and bounds (Tdataimages, layer 1).
inline constexpr std::uint16_t kGetMinMaxDateOfImages = 1001;
inline constexpr std::uint16_t kGetMinMaxImageSize = 1002;
inline constexpr std::uint16_t kBuildKameraList = 1004;
inline constexpr std::uint16_t kLoadRubrikImages = 1005;
inline constexpr std::uint16_t kLoadFavoritImages = 1006;
inline constexpr std::uint16_t kLoadDateImages = 1007;
inline constexpr std::uint16_t kLoadSchlagwortImages = 1008;
inline constexpr std::uint16_t kBuildHerstellerList = 1009;
inline constexpr std::uint16_t kBuildAutorList = 1010;
inline constexpr std::uint16_t kGetBilderCount = 1022;
inline constexpr std::uint16_t kDeleteRubrikImages = 1048;
// Visual programs in the archive (Tdatavispro, layer 1; numbered within the
// range of the picture records).
inline constexpr std::uint16_t kAddVispro = 1049;
inline constexpr std::uint16_t kUpdateVispro = 1050;
inline constexpr std::uint16_t kBuildVisproList = 1051;
inline constexpr std::uint16_t kSetImageVispro = 1052;
inline constexpr std::uint16_t kLoadImageVispro = 1053;
inline constexpr std::uint16_t kLoadVispro = 1054;

// Keywords and similar pictures (Tdataimages, layer 1).
inline constexpr std::uint16_t kBuildImageSchlagwortTree = 1013;
inline constexpr std::uint16_t kFindSimilarImages = 1024;
inline constexpr std::uint16_t kFindKeywordSource = 1025;
inline constexpr std::uint16_t kAddBildSchluessel = 1035;
inline constexpr std::uint16_t kDeleteBildSchluessel = 1047;
inline constexpr std::uint16_t kBuildWoerterList = 1056;

// Options dialog Tfoptionen and its file associations (layer 2). Associating
// one extension writes 4000, just below the dialog's range.
inline constexpr std::uint16_t kRegisterFileType = 4000;
// RegisterFileType writes 4000 and UnregisterFileType 4002, both with kLayerWindow, so the pair
// straddles the start of kRangeOptionen.
inline constexpr std::uint16_t kOptionenReadSettings = 4001;
inline constexpr std::uint16_t kUnregisterFileType = 4002;
inline constexpr std::uint16_t kOptionenCreate = 4050;
inline constexpr std::uint16_t kOptionenOk = 4051;
inline constexpr std::uint16_t kOptionenApply = 4052;
inline constexpr std::uint16_t kOptionenBoxChange = 4053;
inline constexpr std::uint16_t kOptionenPageChange = 4054;

// Full-screen viewer TfrmVollbild, slideshow window TfPictureView and the
// slideshow options Tfvollopt (layer 2).
inline constexpr std::uint16_t kVollSetImages = 3200;
// The numbers are written out one by one rather than counted, which allows gaps such as 3201, 3202
// and 3209. A constant added between two lines moves none of the others, and codes already written
// to a log keep their meaning.
inline constexpr std::uint16_t kVollBuildHintergrund = 3203;
inline constexpr std::uint16_t kVollReadSlideoptionen = 3204;
inline constexpr std::uint16_t kVollBuildImageList = 3205;
inline constexpr std::uint16_t kVollLoadImage = 3206;
inline constexpr std::uint16_t kVollBuildViewImage = 3207;
inline constexpr std::uint16_t kVollBuildZoomImage = 3208;
inline constexpr std::uint16_t kVollBuildPaintImage = 3210;
inline constexpr std::uint16_t kVollPaintImage = 3211;
inline constexpr std::uint16_t kVollCreate = 3220;
inline constexpr std::uint16_t kVollResize = 3221;
inline constexpr std::uint16_t kVollSlideshowTick = 3222;
inline constexpr std::uint16_t kVollBlendTick = 3223;
inline constexpr std::uint16_t kVollFirst = 3224;
inline constexpr std::uint16_t kVollNext = 3225;
inline constexpr std::uint16_t kVollPrev = 3226;
inline constexpr std::uint16_t kVollLast = 3227;
inline constexpr std::uint16_t kVollSlideshowButton = 3228;
inline constexpr std::uint16_t kVollDisplay = 3229;
inline constexpr std::uint16_t kVollClose = 3235;
inline constexpr std::uint16_t kVollStartOrv = 3236;
inline constexpr std::uint16_t kVollOptions = 3237;
inline constexpr std::uint16_t kVollOrgSize = 3238;
inline constexpr std::uint16_t kVollOptSize = 3239;
inline constexpr std::uint16_t kVollZoomIn = 3240;
inline constexpr std::uint16_t kVollZoomOut = 3241;
inline constexpr std::uint16_t kVollDestroy = 3242;
inline constexpr std::uint16_t kVollMouseDown = 3243;
inline constexpr std::uint16_t kVollMouseMove = 3244;
inline constexpr std::uint16_t kVollMouseUp = 3245;
inline constexpr std::uint16_t kVollKeys = 3246;
// From here the codes leave the viewer's range: 3401 and 3404 lie in kRangeVollopt, 3410 to 3418
// in kRangePictureView.
inline constexpr std::uint16_t kVolloptSetOptions = 3401;
inline constexpr std::uint16_t kVolloptOk = 3404;
inline constexpr std::uint16_t kPictureViewPaint = 3410;
inline constexpr std::uint16_t kPictureViewBuild = 3411;
inline constexpr std::uint16_t kPictureViewSetSlideOptions = 3412;
inline constexpr std::uint16_t kPictureViewCreate = 3414;
inline constexpr std::uint16_t kPictureViewKeys = 3415;
inline constexpr std::uint16_t kPictureViewActivate = 3416;
inline constexpr std::uint16_t kPictureViewShowTick = 3417;
inline constexpr std::uint16_t kPictureViewBlendTick = 3418;

// Sorting picture rows (layer 3).
inline constexpr std::uint16_t kSortByTitel = 3370;
inline constexpr std::uint16_t kSortByAutor = 3371;
inline constexpr std::uint16_t kSortByZeit = 3372;
// 3373 and 3374 have no constant here, so the sort codes cannot be counted up from kSortByTitel as
// the export's four can.
inline constexpr std::uint16_t kSortByID = 3375;

// Export engine and export window (layer 2).
inline constexpr std::uint16_t kExportFill = 4100;
inline constexpr std::uint16_t kExportPreview = 4101;
inline constexpr std::uint16_t kBuildExportName = 4102;
inline constexpr std::uint16_t kExportOpen = 4110;
// A base number: the button's index is added to it, 0 giving 4111 and 5 giving 4116. The sum is an
// int, so it needs a cast back to std::uint16_t inside a braced FailureSite.
inline constexpr std::uint16_t kExportTemplateButton = 4111; // 4111..4116, one per placeholder
inline constexpr std::uint16_t kExportSort = 4117;           // 4117..4120: id, title, photographer, time
inline constexpr std::uint16_t kExportRowClick = 4121;
inline constexpr std::uint16_t kExportTemplateChange = 4122;
inline constexpr std::uint16_t kExportFolder = 4123;
inline constexpr std::uint16_t kExportCancel = 4124;
inline constexpr std::uint16_t kExportRun = 4125;
inline constexpr std::uint16_t kExportRefresh = 4126;
inline constexpr std::uint16_t kExportRemove = 4127;
// Reading the rows of export-list entries (Tdataexport, layer 1, just after the
// picture records' range).
inline constexpr std::uint16_t kLoadExportRows = 1057;

// The program editor and its dialogs (layer 2).
inline constexpr std::uint16_t kVisproNew = 3420;
inline constexpr std::uint16_t kVisproLoadFile = 3421;
inline constexpr std::uint16_t kVisproSave = 3422;
inline constexpr std::uint16_t kVisproSaveAs = 3423;
inline constexpr std::uint16_t kVisproLoadDb = 3424;
inline constexpr std::uint16_t kVisproSaveDb = 3425;
inline constexpr std::uint16_t kVisproStart = 3426;
inline constexpr std::uint16_t kVisproTestbild = 3427;
inline constexpr std::uint16_t kVisproPalette = 3428;
inline constexpr std::uint16_t kVisproClose = 3429;
inline constexpr std::uint16_t kVisproRunDone = 3430;
inline constexpr std::uint16_t kVisproPictureLoaded = 3431;
inline constexpr std::uint16_t kVisproMousePress = 3432;
inline constexpr std::uint16_t kVisproMouseMove = 3433;
inline constexpr std::uint16_t kVisproMouseRelease = 3434;
inline constexpr std::uint16_t kVisproDelete = 3435;
// The dialogs have blocks of their own at 3440 and 3445; 3436 to 3439 stay between them and the
// editor. kRangeVispro covers all of it up to 3449.
inline constexpr std::uint16_t kTestbildFolder = 3440;
inline constexpr std::uint16_t kTestbildFile = 3441;
inline constexpr std::uint16_t kTestbildOk = 3442;
inline constexpr std::uint16_t kViewresTab = 3445;
inline constexpr std::uint16_t kSelectVisproOk = 3446;

// Message table codes (ErrorText).
inline constexpr std::uint16_t kMsgUnexpected = 1;
// Message numbers lie apart from the module ranges: 1 to 160 are below the first range at 1000,
// and 0x1111 to 0x1113 are 4369 to 4371, between the end of kRangeExport at 4127 and 5000.
inline constexpr std::uint16_t kMsgUnknown = 2;
inline constexpr std::uint16_t kMsgBackupDirInvalid = 129;
inline constexpr std::uint16_t kMsgBackupNameEmpty = 130;
inline constexpr std::uint16_t kMsgNoBackupData = 131;
inline constexpr std::uint16_t kMsgSearchTooGeneral = 160;
inline constexpr std::uint16_t kMsgFileListFailed = 0x1111;
inline constexpr std::uint16_t kMsgFileLoadFailed = 0x1112;
inline constexpr std::uint16_t kMsgDbLoadFailed = 0x1113;

} // namespace orv::err
