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

// Handle of the opened library (dlopen), or null.
void* ClientLibraryHandle();

// Looks a symbol up in the opened library; null when absent or not opened.
void* ClientSymbol(const char* name);

} // namespace orv::fb
