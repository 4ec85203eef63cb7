#pragma once

namespace orv {

class TfrmMain;

// Initialises the global state and the main window's archive state: dialog
// filter, options and schema update, picture list, list columns, the four
// image containers, and with database functions the look-up lists, the
// connection, the trees and the start mode. Called once while the main window
// is created.
void Init(TfrmMain* f);

} // namespace orv
