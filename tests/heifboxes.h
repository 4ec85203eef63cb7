#pragma once
// The ICC colour property of a HEIF file (HEIC or AVIF) rewritten, for tests
// of how a reader takes the profile: encoders give no way to embed a damaged
// one, so it is put into a file they made.
//
// A HEIF file is a sequence of ISO-BMFF boxes (32-bit size, 4-character
// type, body). The primary image's properties sit in meta / iprp / ipco, the
// ICC profile in a 'colr' box whose body is the type 'prof' followed by the
// profile's bytes; meta / iloc gives the file offsets of the coded data,
// which usually lies in an 'mdat' box behind meta.
#include <QByteArray>

namespace orvtest {

// heif with the profile of its 'colr' box of type 'prof' replaced by icc (of
// any length, also none): the sizes of that box and of the boxes around it,
// and every item offset behind it, are moved to fit. Empty when heif holds no
// such box or is laid out otherwise than these helpers read (64-bit box
// sizes, data of another file).
QByteArray WithHeifIccProfile(const QByteArray& heif, const QByteArray& icc);

// heif with that 'colr' box renamed to a type no reader knows, every byte in
// its place: the picture as a reader sees it without a profile. Empty when
// heif holds no such box.
QByteArray WithoutHeifIccProfile(const QByteArray& heif);

} // namespace orvtest
