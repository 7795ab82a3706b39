#include "SRFormatTab.h"

#include "Carbon/MacErrors.h"
#include "SoundCompression.h"
#include "QuickTime/QuickTimeTypes.h"
#include "Utils/SRUtils.h"

namespace {

// The format name a pop-up tag (or a code of 0..3) stands for, and its record change; false
// for a tag the pop-up does not have.
bool applyTag(int tag, std::string* format, AudioSettings* record) {
    switch (tag) {
    case SRFormatTab::kMovie:
        *format = "mov";
        record->format = FOUR_CHAR("mp4a");
        return true;
    case SRFormatTab::kMPEG4:
    case SRFormatTab::kBookmarkableMPEG4:
        *format = "mpeg4";
        record->format = FOUR_CHAR("mp4a");
        return true;
    case SRFormatTab::kAIFF:
        *format = "aiff";
        record->format = FOUR_CHAR("ima4");
        return true;
    case SRFormatTab::kMP3:
        *format = "mp3";
        record->format = 0;
        record->bitRate = 128;
        record->encoderQuality = 5;
        record->encodingType = 0;
        return true;
    default:
        return false;
    }
}

// The encoder reads its bit rate from the session's record: a bit rate chosen in the dialog
// goes there.
void takeBitRate(QTAtomContainer settings, AudioSettings* record) {
    if (const std::uint32_t kbps = SoundCompression_BitRate(settings); kbps != 0)
        record->bitRate = kbps;
}

} // namespace

SRFormatTab::SRFormatTab(RefreshAll refreshAll)
    : mRefreshAll(std::move(refreshAll)), mRequester(SoundCompression_RequestSettings) {}

std::uint32_t SRFormatTab::kindForFormat(const std::string& format) {
    if (format == "mov")
        return kSRSettingsKindMOV;
    if (format == "mpeg4")
        return kSRSettingsKindMPEG4;
    if (format == "mp3")
        return kSRSettingsKindMP3;
    return kSRSettingsKindAIFF;
}

SRFormatTab::Display SRFormatTab::updateFormatTab() const {
    Display shown;
    if (mSession == nullptr)
        return shown;
    shown.compressorName = mSession->getCompressorName();
    shown.settingsText = mSession->getSettingsString();
    const std::string format = mSession->fileFormat().value_or("");
    if (format == "mov")
        shown.selectedTag = kMovie;
    else if (format == "mpeg4")
        shown.selectedTag = mSession->bookmarkable() ? kBookmarkableMPEG4 : kMPEG4;
    else if (format == "aiff")
        shown.selectedTag = kAIFF;
    else if (format == "mp3")
        shown.selectedTag = kMP3;
    return shown;
}

void SRFormatTab::changeFileFormatNoGUI(SRSession& session, int code) {
    if (code < kMovie || code > kMP3)
        return;
    AudioSettings record = session.audioSettingsRecord();
    std::string format;
    applyTag(code, &format, &record);
    session.setFileFormat(format);
    session.setAudioSettings(record);
}

void SRFormatTab::changeFileFormat(int tag) {
    if (mSession == nullptr)
        return;
    AudioSettings record = mSession->audioSettingsRecord();
    std::string format;
    if (!applyTag(tag, &format, &record))
        return;
    if (tag == kMPEG4 || tag == kBookmarkableMPEG4)
        mSession->setBookmarkable(tag == kBookmarkableMPEG4);
    const std::string previous = mSession->fileFormat().value_or("");
    mSession->setFileFormat(format);
    mSession->setAudioSettings(record);
    if (previous == format) {
        mRefreshAll();
        return;
    }
    // The dialog may rewrite the record through the session; what was chosen here stands.
    AudioSettings chosen = mSession->audioSettingsRecord();
    if (mSession->audioSettingsForFormat(format) == nullptr && format != "mp3") {
        QTAtomContainer empty = nullptr;
        QTNewAtomContainer(&empty);
        QTAtomContainer result = empty;
        const OSStatus status = mRequester(&result, kindForFormat(format));
        if (status != noErr || result == empty)
            result = nullptr;
        if (empty != nullptr && result != empty)
            QTDisposeAtomContainer(empty);
        takeBitRate(result, &chosen);
        mSession->setAudioSettings(result, format);
    }
    mSession->setAudioSettings(chosen);
    mSession->setCookie(nullptr);
    mRefreshAll();
}

void SRFormatTab::soundSettingsClicked() {
    if (mSession == nullptr)
        return;
    AudioSettings record = mSession->audioSettingsRecord();
    const std::string format = mSession->fileFormat().value_or("");
    if (format == "mp3") {
        if (!mMP3Dialog && mMP3Factory)
            mMP3Dialog = mMP3Factory();
        if (mMP3Dialog && mMP3Dialog->getSettings(record)) {
            mSession->setAudioSettings(record);
            mSession->setCookie(nullptr);
        }
    } else {
        const std::uint32_t kind = format == "mov"     ? kSRSettingsKindMOV
                                   : format == "mpeg4" ? kSRSettingsKindMPEG4
                                                       : kSRSettingsKindAIFF;
        QTAtomContainer held = mSession->audioSettingsForFormat(format);
        QTAtomContainer result = held;
        const OSStatus status = mRequester(&result, kind);
        if (status != userCanceledErr && result != nullptr && result != held) {
            takeBitRate(result, &record);
            mSession->setAudioSettings(record);
            mSession->setAudioSettings(result, format);
        } else if (result != nullptr && result != held)
            QTDisposeAtomContainer(result);
    }
    mRefreshAll();
}
