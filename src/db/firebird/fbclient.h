#pragma once
// Run-time loading of the Firebird client library. The library is opened once
// per process; the start-up probe and the client layer share the handle.
#include <QString>

namespace orv::fb {

// File name of the client library: $ORV_FBCLIENT, else "libfbclient.so.2".
QString ClientLibraryName();

// Opens the client library (once) and looks up "isc_sql_interprete". True when
// both succeeded. Later calls return the first result.
bool ProbeClientLibrary();

// Sets FIREBIRD_LOCK to a private lock folder when the embedded engine could
// not use its shared one (/tmp/firebird belongs to the server's group). A value
// the user set is kept. Runs before the library is loaded.
void PrepareEmbeddedEnvironment();

// Handle of the opened library (dlopen), or null.
void* ClientLibraryHandle();

// Looks a symbol up in the opened library; null when absent or not opened.
void* ClientSymbol(const char* name);

} // namespace orv::fb
