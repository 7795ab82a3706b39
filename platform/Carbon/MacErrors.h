#pragma once
// Result codes of the file, resource and device services, shared by every stand-in that reports
// them (the File Manager, the movie and sound writers).

#include "Carbon/MacTypes.h"

constexpr OSErr dirFulErr = -33;
constexpr OSErr dskFulErr = -34;
constexpr OSErr nsvErr = -35;
constexpr OSErr ioErr = -36;
constexpr OSErr bdNamErr = -37;
constexpr OSErr fnOpnErr = -38;
constexpr OSErr eofErr = -39;
constexpr OSErr posErr = -40;
constexpr OSErr mFulErr = -41;
constexpr OSErr tmfoErr = -42;
constexpr OSErr fnfErr = -43;
constexpr OSErr wPrErr = -44;
constexpr OSErr fLckdErr = -45;
constexpr OSErr vLckdErr = -46;
constexpr OSErr fBsyErr = -47;
constexpr OSErr dupFNErr = -48;
constexpr OSErr opWrErr = -49;
constexpr OSErr rfNumErr = -51;
constexpr OSErr gfpErr = -52;
constexpr OSErr volOffLinErr = -53;
constexpr OSErr permErr = -54;
constexpr OSErr nsDrvErr = -56;
constexpr OSErr wrPermErr = -61;
constexpr OSErr dirNFErr = -120;
constexpr OSErr tmwdoErr = -121;
constexpr OSErr volGoneErr = -124;
constexpr OSErr userCanceledErr = -128;
constexpr OSErr mapReadErr = -199;
constexpr OSErr resNotFound = -192;
constexpr OSErr resFNotFound = -193;
