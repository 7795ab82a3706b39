#include "SRRecRecovery.h"

#include "Foundation/FileManager.h"
#include "Foundation/LocalizedString.h"
#include "Foundation/PropertyList.h"
#include "Recording/RingBuffer/RingBufferDiskFile.h"
#include "SRLeftMovies.h"
#include "SRRecFiles.h"
#include "SRRecorder.h"
#include "Utils/SRAppServices.h"
#include "Utils/SRUtils.h"

#include <utility>

namespace FM = Foundation::FileManager;
using Foundation::localizedString;
using namespace SRRecFiles;

namespace {

void logError(const char* title, const std::string& message) {
    SRAppServices::shared().logError(localizedString(title), message);
}

} // namespace

SRRecRecovery::SRRecRecovery(std::set<std::string>& kept, KeepForUser keepForUser)
    : mKept(kept), mKeepForUser(std::move(keepForUser)) {}

void SRRecRecovery::takeLeft(const std::set<std::string>& parents) {
    RingBufferDiskFile::removeOrphans();
    for (const std::string& parent : parents) {
        for (auto& folder : SRRunFolder::takeLeft(parent)) {
            takeFolder(std::move(folder));
        }
    }
}

void SRRecRecovery::takeFolder(std::unique_ptr<SRRunFolder> folder) {
    const std::string path = folder->path();
    std::optional<Foundation::Dictionary> plan;
    if (auto value = Foundation::PropertyList::readFile(path + "/" + kDeliveryPlanName);
        value && value->dictionary()) {
        plan = *value->dictionary();
    }
    finishLeftMovies(path, plan ? &*plan : nullptr);
    // Every temporary file is readable as far as it was written (a movie once it is
    // finished, an AIFF file once its header tells what is on disk).
    bool anyFile = false;
    for (const char* extension : {"mp3", "aiff", "aifc", "mov", "m4a"}) {
        for (const std::string& file : temporaryFilesIn(path, extension)) {
            anyFile = true;
            takeLeftFile(file, plan ? &*plan : nullptr);
        }
    }
    // A plan is written as a recording starts: one without a file started no further.
    mLeftWithoutAudio = mLeftWithoutAudio || (plan && !anyFile);
    mLeftFolders.push_back(std::move(folder));
}

void SRRecRecovery::takeLeftFile(const std::string& path, const Foundation::Dictionary* plan) {
    if (extensionOf(path) == "aiff" || extensionOf(path) == "aifc") {
        SRLeftMovies::finishAIFF(path);
    }
    // A file that holds nothing but its header is no recording to give the user; it goes with
    // its run's folder.
    if (!isNonEmptyFile(path) || SRLeftMovies::holdsNoAudio(path)) {
        mLeftWithoutAudio = true;
        return;
    }
    mLeftRecordings.push_back(path);
    mKept.insert(path);
    if (plan) {
        mPlans[path] = *plan;
    }
}

void SRRecRecovery::finishLeftMovies(const std::string& folder,
                                     const Foundation::Dictionary* plan) {
    using SRLeftMovies::MovieFinish;
    // One that cannot be read is delivered as it is; one without a whole sample is no recording.
    auto finish = [this](const std::string& movie) {
        const MovieFinish finished = SRLeftMovies::finishMovie(movie);
        if (finished == MovieFinish::NoAudio) {
            FM::removeItem(movie);
            mLeftWithoutAudio = true;
        }
        return finished;
    };
    for (const std::string& movie : temporaryFilesIn(folder, "mov")) {
        if (isNonEmptyFile(movie)) {
            finish(movie);
        }
    }
    // An MPEG-4 recording is written as a movie first and exported when it ends; its movie
    // becomes the MPEG-4 file here, or, where that fails, is delivered as the movie it is.
    // Every recording makes the export file; only an MPEG-4 recording writes into it.
    const std::string exported = folder + "/" + kSRTemporaryExportFileName;
    if (!isNonEmptyFile(exported) ||
        SRLeftMovies::exportMovie(exported, folder + "/" + kTempFileName + ".m4a")) {
        return;
    }
    const std::string asMovie = exported + ".mov";
    if (finish(exported) == MovieFinish::Finished && FM::moveItem(exported, asMovie)) {
        takeLeftFile(asMovie, plan);
    }
}

std::optional<std::string> SRRecRecovery::deliverByPlan(const std::string& file,
                                                        const Foundation::Dictionary& plan) {
    const Foundation::Value* folder = plan.find(kPlanFolder);
    const Foundation::Value* name = plan.find(kPlanName);
    if (!folder || !folder->string() || !name || !name->string() ||
        !FM::isDirectory(*folder->string()) || name->string()->find('/') != std::string::npos) {
        return std::nullopt;
    }
    auto u = SRUtils::iteratedPath(*folder->string() + "/" + withExtensionOf(*name->string(), file),
                                   kMaxNamingTries);
    if (u && (SRUtils::movePath(file, *u) || FM::moveItem(file, *u))) {
        return u;
    }
    return std::nullopt;
}

void SRRecRecovery::deliverLeft() {
    for (const std::string& path : std::exchange(mLeftRecordings, {})) {
        deliverOne(path);
    }
    mPlans.clear();
    if (std::exchange(mLeftWithoutAudio, false)) {
        logError("Recording Held No Audio",
                 localizedString("Sonarel Pro ended just after a recording started, before the "
                                 "recording held any audio: there is no file to recover."));
    }
    removeEmptiedFolders();
}

void SRRecRecovery::deliverOne(const std::string& path) {
    auto attributes = FM::attributesOfItem(path, false);
    if (!attributes) {
        return;
    }
    mKept.erase(path);
    const auto plan = mPlans.find(path);
    std::optional<std::string> kept;
    if (plan != mPlans.end()) {
        kept = deliverByPlan(path, plan->second);
    }
    if (!kept) {
        kept = mKeepForUser(path);
    }
    if (*kept != path) {
        SRAppServices::shared().addRecordingToHistory(*kept);
    }
    logError("Recording Recovered",
             localizedString("Sonarel Pro ended during a recording. What was recorded until ") +
                 formatLocal(attributes->modificationDate, "%Y-%m-%d %H:%M:%S") +
                 localizedString(" is in ") + *kept);
}

// A folder that still holds a recording (no place took it) stays for the next run.
void SRRecRecovery::removeEmptiedFolders() {
    for (auto& folder : std::exchange(mLeftFolders, {})) {
        bool holds = false;
        for (const std::string& entry : folder->contents()) {
            holds = holds || mKept.count(entry) != 0;
        }
        if (!holds) {
            folder->remove();
        }
    }
}
