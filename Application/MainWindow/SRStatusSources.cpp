#include "SRStatusSources.h"

#include "Application/Views/SRViewNotifications.h"
#include "SessionModel/SRSession.h"
#include "Utils/SRUtilsDevices.h"
#include "Utils/SRiTunesCommands.h"

SRStatusSessionInfo statusInfoForSession(const SRSession& session) {
    SRStatusSessionInfo info;
    info.recFromMacAudio = session.recFromMacAudio();
    info.recFromMicAudio = session.recFromMicAudio();
    info.inputDeviceName = session.inputDeviceName().value_or("");
    info.inputDeviceUID = session.inputDeviceUID().value_or("");
    info.band = int(session.band());
    info.station = session.station();
    info.saveLocation = session.saveLocation().value_or("");
    info.playlist = session.playlist();
    info.fileFormat = session.fileFormat().value_or("");
    info.compressorName = session.getCompressorName();
    info.settingsString = session.getSettingsString();
    return info;
}

SRStatusEnvironment makeStatusEnvironment(Foundation::UserDefaults& defaults) {
    SRStatusEnvironment env;
    env.defaultSession = [&defaults]() -> std::optional<SRStatusSessionInfo> {
        auto session = SRSession::defaultSession(defaults);
        if (!session) {
            return std::nullopt;
        }
        return statusInfoForSession(*session);
    };
    env.isRadio = [](const std::string& uid) { return SRUtils::isRadioShark(&uid); };
    env.connectedIPod = [] { return SRiTunesCommands().ipodConnected().value_or(""); };
    env.isFirstRun = [] { return SRUtils::isFirstRun(); };
    env.animateStatus = [&defaults] { return defaults.boolForKey(kSRAnimateStatus); };
    return env;
}
