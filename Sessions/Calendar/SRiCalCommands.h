#pragma once
// SRiCalCommands: the only road between the application and the calendar application. It calls
// handlers of the "icalscripts" compiled script (create, update and remove events whose alarm
// opens a session file; describe events; readiness), reads the event description lists they
// answer, schedules and unschedules sessions, and brings a session's schedule up to date from
// its events, working out the next occurrence of each event's recurrence rule
// (SRiCalRecurrence.cpp). Several bridges may exist at once; each loads its own copy of the
// script. A failing handler call dumps its error dictionary to the console and answers none.
// Main thread.

#include "AppleScript/CompiledScripts.h"
#include "Foundation/Calendar.h"
#include "Foundation/Date.h"
#include "Foundation/Timer.h"
#include "SessionModel/SRSession.h"
#include "Utils/SRDefaultPanel.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The small panel shown while the calendar application is not ready. The default one has no
// window: it runs the main run loop in the modal-panel mode until closed or the deadline, so a
// calendar that never answers cannot hold the application for ever.
class SRiCalWaitingPanel {
public:
    virtual ~SRiCalWaitingPanel() = default;
    // Shows the panel (title, message, image name) and runs it modally until close(), the
    // user's "OK" or the deadline.
    virtual void runModal(const std::string& title, const std::string& message,
                          const std::string& image, Foundation::Date deadline) = 0;
    // Ends the modal run and orders the panel out.
    virtual void close() = 0;
};

class SRiCalCommands {
public:
    using Descriptor = NSAppleEventDescriptor;
    using OptionalDate = std::optional<Foundation::Date>;
    using OptionalString = std::optional<std::string>;
    using DateList = std::vector<Foundation::Date>;

    static constexpr double kReadyPollInterval = 1.0;
    // How long the windowless panel waits for the calendar before the operation goes on.
    static constexpr double kReadyWaitLimit = 60.0;

    SRiCalCommands();
    ~SRiCalCommands();
    SRiCalCommands(const SRiCalCommands&) = delete;
    SRiCalCommands& operator=(const SRiCalCommands&) = delete;

    // Replaces the waiting panel (the application gives one with a window); nullptr restores
    // the windowless one.
    void setWaitingPanel(std::shared_ptr<SRiCalWaitingPanel> panel);
    // What every bridge made from now on shows while it waits (the application gives its
    // windowed panel at start-up); an empty factory restores the windowless one.
    using WaitingPanelFactory = SRDefaultPanel<SRiCalWaitingPanel>::Factory;
    static void setDefaultWaitingPanel(WaitingPanelFactory factory);
    const std::shared_ptr<SRiCalWaitingPanel>& waitingPanel() const { return mPanel; }

    // Loads the script once; a load failure is dumped and the field stays empty.
    void loadScript();
    void launch();
    void bringiCalToFront();
    void createSonarelCalendar();
    std::optional<Descriptor> checkReady(std::int32_t n);
    bool iCalIsReady(std::int32_t n);

    // The list of event description lists of the session file's events; none at once for no
    // path, or when the call fails.
    std::optional<Descriptor> getEventsWithPath(const OptionalString& path);
    std::optional<Descriptor> getEventWithUID(const OptionalString& uid);
    std::optional<Descriptor> updateEventsWithPath(const std::string& path,
                                                   const std::string& title,
                                                   const std::string& summary);
    std::optional<Descriptor> updateEventWithUID(const std::string& uid, const std::string& title,
                                                 const std::string& summary);
    std::optional<Descriptor> makeNewEventWithTitle(const std::string& title,
                                                    const std::string& summary,
                                                    const std::string& alarmPath);
    std::optional<Descriptor>
    makeNewEventWithTitle(const std::string& title, const std::string& summary,
                          const std::string& alarmPath, const OptionalDate& startDate,
                          const OptionalDate& endDate, const DateList* excludedDates,
                          const OptionalString& recurrence);
    void removeEventsWithPath(const std::string& path);
    void removeOldEvents(std::int32_t days);
    void removeEventWithUID(const std::string& uid);
    OptionalString getUIDWithPath(const std::string& path);

    // --- readers of an event description list (item numbers from 1) ---
    static std::optional<Descriptor> getEvent(const std::optional<Descriptor>& list,
                                              std::size_t index);
    static OptionalString getUID(const std::optional<Descriptor>& event);
    static OptionalDate getStartDate(const std::optional<Descriptor>& event);
    static OptionalDate getEndDate(const std::optional<Descriptor>& event);
    static OptionalString getRecurrence(const std::optional<Descriptor>& event);
    static OptionalString getAlarmFile(const std::optional<Descriptor>& event);
    static OptionalString getDescription(const std::optional<Descriptor>& event);
    // Every readable date list of item 7, in order; empty when there is none.
    static DateList getExcludedDates(const std::optional<Descriptor>& event);
    // {year, month 1-12, day, seconds since local midnight} as a local date; none for any
    // other list.
    static OptionalDate dateFromOurASDateList(const std::optional<Descriptor>& list);
    // The same list as local wall-clock parts: what a rule repeats, even for a start that falls
    // in a daylight-saving gap (whose date lies later by the gap).
    static std::optional<Foundation::DateComponents>
    wallClockFromOurASDateList(const std::optional<Descriptor>& list);
    static std::optional<Foundation::DateComponents>
    getStartTime(const std::optional<Descriptor>& event);
    // The zone the event's start is written in (items 8 to 10, which a calendar may give
    // beyond the seven): its TZID (empty: floating, the local zone), its VTIMEZONE text when
    // only the calendar file defines that zone, and the start as written on its clock.
    struct StartZone {
        std::string tzid;
        std::string definition;
        std::optional<Foundation::DateComponents> wallStart;
    };
    static StartZone getStartZone(const std::optional<Descriptor>& event);

    // --- text forms sent to the script ---
    static std::string dateText(Foundation::Date date);
    // The absolute string of a file URL of the path (a relative path is taken from the
    // current folder).
    static std::string fileURLText(const std::string& path);
    // The compressor name, a blank and the settings string.
    static std::string formatTitle(const SRSession& session);

    // --- scheduling ---
    void scheduleSession(SRSession& session);
    void schedulePackagedSession(SRSession& session);
    void unscheduleSession(SRSession& session);
    void updateiCalWithSession(SRSession& session);
    void rescheduleSession(SRSession&, const OptionalDate&, const OptionalDate&) {}

    // --- the schedule from the calendar (SRiCalRecurrence.cpp) ---
    // Brings the session's scheduled dates, next start and end, recurrence, excluded dates,
    // description and event ID up to date from its events; nothing for none or no event ID.
    // Events that give no next start leave the session with their own rule and excluded dates,
    // so nothing later evaluates an older rule for them; a rule the recorder cannot evaluate is
    // told in the error log (once: while the session holds that rule it is not told again).
    void updateSessionFromiCal(SRSession* session);
    // Whether the recorder evaluates the rule: none, or one of the four frequencies in a form
    // the calendar reads. Hourly, minutely and secondly rules are not recorded.
    static bool canEvaluateRule(const OptionalString& rule);
    // The calendar's next occurrence of the rule from the start that began at most 60 s before
    // Date::now() (excluded dates skipped), the start itself without a rule, none when the
    // rule gives none. The rule repeats the start's local wall-clock time (wallStart when
    // given, else the start's own), so only an instance in a daylight-saving gap is moved. The
    // four evaluators take the parts after FREQ of their frequency. A start written in a zone
    // of its own (startZone) repeats on that zone's clock instead.
    using WallClock = std::optional<Foundation::DateComponents>;
    static OptionalDate determineNextStartDate(Foundation::Date start, const OptionalString& rule,
                                               const DateList& excludeDates,
                                               const WallClock& wallStart = std::nullopt,
                                               const StartZone& startZone = {});
    static OptionalDate nextStartDateDaily(Foundation::Date start,
                                           const std::vector<std::string>& parts,
                                           const DateList& excludeDates,
                                           const WallClock& wallStart = std::nullopt,
                                           const StartZone& startZone = {});
    static OptionalDate nextStartDateWeekly(Foundation::Date start,
                                            const std::vector<std::string>& parts,
                                            const DateList& excludeDates,
                                            const WallClock& wallStart = std::nullopt,
                                            const StartZone& startZone = {});
    static OptionalDate nextStartDateMonthly(Foundation::Date start,
                                             const std::vector<std::string>& parts,
                                             const DateList& excludeDates,
                                             const WallClock& wallStart = std::nullopt,
                                             const StartZone& startZone = {});
    static OptionalDate nextStartDateYearly(Foundation::Date start,
                                            const std::vector<std::string>& parts,
                                            const DateList& excludeDates,
                                            const WallClock& wallStart = std::nullopt,
                                            const StartZone& startZone = {});

    // --- readiness ---
    // Returns once the calendar answers ready, the panel was closed by the user, or the
    // windowless panel's wait limit passed.
    void makeSureiCalIsReady();
    void checkAgain();
    void okay();

private:
    std::optional<Descriptor> call(const char* handler, const Descriptor& arguments);
    std::optional<Descriptor> readyCall(const char* handler, const Descriptor& arguments);
    void stopRetryTimer();
    void takeSchedule(SRSession& session, const std::optional<Descriptor>& event);

    std::unique_ptr<NSAppleScript> _icalScripts;
    bool mNotReadyAlert = false; // the wait panel is shown
    std::shared_ptr<Foundation::Timer> mKeepCheckingTimer;
    std::shared_ptr<SRiCalWaitingPanel> mPanel;
};
