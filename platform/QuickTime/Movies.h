#pragma once
// Movie files with a sound track: a movie made in a file, one track with its sound media, media
// samples added during media edits, the movie resource written at the end. The file is a
// QuickTime movie written as the samples arrive. Files are named by their path (UTF-8), which
// the caller derives from its FSSpec. A movie and what it holds are used by one
// thread at a time; it may be made on one thread and filled and finished on another.

#include "QuickTime/SoundDescription.h"

struct MovieRecord;
using Movie = MovieRecord*;
struct TrackRecord;
using Track = TrackRecord*;
struct MediaRecord;
using Media = MediaRecord*;

constexpr OSType SoundMediaType = FOUR_CHAR("soun");
constexpr ScriptCode smSystemScript = -1;
constexpr short kFullVolume = 0x100;
constexpr Fixed fixed1 = 0x10000;

// Flags of CreateMovieFile and ConvertMovieToFile.
constexpr long createMovieFileDeleteCurFile = long(1UL << 31);
constexpr long createMovieFileDontCreateMovie = 1L << 30;
constexpr long createMovieFileDontOpenFile = 1L << 29;
constexpr long createMovieFileDontCreateResFile = 1L << 28;

// Progress of a long movie operation: open, then updates with the fraction done (16.16), then
// close. A procedure that answers non-zero cancels the operation.
using MovieProgressProcPtr = OSErr (*)(Movie theMovie, short message, short whatOperation,
                                       Fixed percentDone, long refcon);
using MovieProgressUPP = MovieProgressProcPtr;
enum : short { movieProgressOpen = 0, movieProgressUpdatePercent = 1, movieProgressClose = 2 };
enum : short { progressOpExportMovie = 8 };

// Readies the toolbox for the calling thread; ExitMoviesOnThread undoes it. Both always succeed.
OSErr EnterMovies();
OSErr ExitMoviesOnThread();
// The status of the last failed movie call on this thread (noErr after a success).
OSErr GetMoviesError();

// Makes the movie file at path (an existing file is replaced) and a movie in it. resRefNum names
// the open file for AddMovieResource and CloseMovieFile. The file holds disk space back for its
// movie resource as samples are added, so that a movie whose disk fills can still be finished;
// dskFulErr (and no file) when not even that space is there.
OSErr CreateMovieFile(const char* path, OSType creator, ScriptCode scriptTag,
                      long createMovieFileFlags, short* resRefNum, Movie* newmovie);
// Writes the movie into its file: every sample added, the track and its sound description.
// invalidMedia when no sample was added (a track without a description cannot be written).
// Until then the file holds its samples in fragments of a quarter second, each with its own
// index, so that a file whose writer ends without finishing it (the process is killed) is
// readable up to its last fragment; the finished file is laid out flat, its index after the
// samples (or stays in fragments when the disk has no room for the flat copy).
OSErr AddMovieResource(Movie theMovie, short resRefNum, short* resId, ConstStr255Param resName);
// Closes the file; one closed before AddMovieResource gets its movie resource all the same, so
// that the samples in it stay readable.
OSErr CloseMovieFile(short resRefNum);

// Opens the existing movie file at path for reading (the permission is not consulted); fnfErr
// when there is no such file. CloseMovieFile closes it.
OSErr OpenMovieFile(const char* path, short* resRefNum, SInt8 permission);
// The movie of a file opened by OpenMovieFile: invalidMovie when it holds no readable sound
// track. The file may be one whose writer never finished it: the movie then holds its samples
// up to the last one that is whole. The caller disposes of the movie (after CloseMovieFile).
OSErr NewMovieFromFile(Movie* theMovie, short resRefNum, short* resId, StringPtr resName,
                       short newMovieFlags, Boolean* dataRefWasChanged);
// Writes every sample of the movie into a new, finished movie file at theFile (an existing file
// is replaced) and answers the new movie, which the caller disposes of; nullptr when it could
// not be written whole (GetMoviesError tells why; no file is left).
Movie FlattenMovieData(Movie theMovie, long movieFlattenFlags, const char* theFile, OSType creator,
                       ScriptCode scriptTag, long createMovieFileFlags);
void DisposeMovie(Movie theMovie);
void SetMovieActive(Movie theMovie, Boolean active);
void SetMovieProgressProc(Movie theMovie, MovieProgressUPP p, long refcon);

// The movie's one track; a second gives nullptr (GetMoviesError paramErr).
Track NewMovieTrack(Movie theMovie, Fixed width, Fixed height, short trackVolume);
void DisposeMovieTrack(Track theTrack);
// The track's sound media ('soun') with its time scale; dataRef must be null (the movie's file).
Media NewTrackMedia(Track theTrack, OSType mediaType, TimeScale timeScale, Handle dataRef,
                    OSType dataRefType);
void DisposeTrackMedia(Media theMedia);

OSErr BeginMediaEdits(Media theMedia);
OSErr EndMediaEdits(Media theMedia);
// Adds numberOfSamples samples of durationPerSample each. The data is read at
// *dataIn + inOffset for size bytes (the handle's own size is not consulted, so the address of
// a buffer pointer may stand in for a handle). The first sample fixes the track's description.
// For variable compression each sample is one packet: a sound converter's last output on this
// thread tells their sizes. The samples of one call reach the file whole; once the disk is found
// full the movie takes no more (dskFulErr), and what it holds is finished by AddMovieResource or
// CloseMovieFile into the space held back for it.
OSErr AddMediaSample(Media theMedia, Handle dataIn, long inOffset, unsigned long size,
                     TimeValue durationPerSample, SampleDescriptionHandle sampleDescriptionH,
                     long numberOfSamples, short sampleFlags, TimeValue* sampleTime);
TimeValue GetMediaDuration(Media theMedia);
TimeScale GetMediaTimeScale(Media theMedia);
// Places the media's time range in the track; the whole media at rate 1 is what is written.
OSErr InsertMediaIntoTrack(Track theTrack, TimeValue trackStart, TimeValue mediaTime,
                           TimeValue mediaDuration, Fixed mediaRate);
