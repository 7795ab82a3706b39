#pragma once
// What the library program offers to scripts of other processes: one command per handler of
// the "itunesscripts" script (LibraryScriptCommands.h), run by the music-library application.
// Main thread, as every script target.

#include "AppleScript/ScriptTarget.h"
#include "MediaLibrary/MusicLibraryApp.h"

namespace MediaLibrary {

class LibraryScriptTarget : public ScriptTarget {
public:
    explicit LibraryScriptTarget(MusicLibraryApp& app);

    const ScriptVocabulary& scriptVocabulary() const override { return vocabulary_; }
    ScriptReply getProperty(FourCharCode property) override;
    ScriptReply setProperty(FourCharCode property, const NSAppleEventDescriptor& value) override;
    // The direct parameter is the handler's argument list; none stands for an empty one.
    ScriptReply handleCommand(AEEventClass eventClass, AEEventID eventID,
                              const std::optional<NSAppleEventDescriptor>& direct) override;

private:
    MusicLibraryApp& app_;
    ScriptVocabulary vocabulary_;
};

} // namespace MediaLibrary
