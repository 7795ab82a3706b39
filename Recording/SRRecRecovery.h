#pragma once
// Recordings that runs which have ended left unfinished in their folders: taken at launch (the
// folders whose lock is free), finished so that each file is readable as far as it was written,
// and delivered once launching has finished, each where its run meant it to go or else where
// undelivered recordings go. Main thread.

#include "Foundation/Value.h"
#include "SRRunFolder.h"

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

class SRRecRecovery {
public:
    // Moves a file where the user finds it (the Desktop, say); where it is now.
    using KeepForUser = std::function<std::string(const std::string& file)>;

    // kept: the files the controller's folders spare when they are emptied; a left recording is
    // in it until delivered.
    SRRecRecovery(std::set<std::string>& kept, KeepForUser keepForUser);

    // Takes what the ended runs left in their folders inside each parent.
    void takeLeft(const std::set<std::string>& parents);
    // Delivers each left recording and logs where it is; the folders emptied go.
    void deliverLeft();
    const std::vector<std::string>& leftRecordings() const { return mLeftRecordings; }

private:
    void takeFolder(std::unique_ptr<SRRunFolder> folder);
    // Keeps the file for delivery when it holds audio, with where it was to go.
    void takeLeftFile(const std::string& path, const Foundation::Dictionary* plan);
    // Left movies are finished, and the movie of an MPEG-4 recording exported, before they are
    // taken.
    void finishLeftMovies(const std::string& folder, const Foundation::Dictionary* plan);
    // A left recording moved into the folder and under the name its plan gives; none when the
    // plan says nothing or the folder refuses it.
    std::optional<std::string> deliverByPlan(const std::string& file,
                                             const Foundation::Dictionary& plan);
    void deliverOne(const std::string& path);
    void removeEmptiedFolders();

    std::set<std::string>& mKept;
    KeepForUser mKeepForUser;
    std::vector<std::string> mLeftRecordings;
    // Where each left recording was to be delivered (folder and name), when its run said.
    std::map<std::string, Foundation::Dictionary> mPlans;
    // The folders the left recordings lie in, locked until delivered.
    std::vector<std::unique_ptr<SRRunFolder>> mLeftFolders;
    // A run had just started a recording that held no audio: the user is told once.
    bool mLeftWithoutAudio = false;
};
