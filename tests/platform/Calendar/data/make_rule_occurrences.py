#!/usr/bin/env python3
"""Writes rule_occurrences.tsv: random daily, weekly, monthly and yearly rules with INTERVAL,
COUNT, UNTIL, BYDAY (with ordinals where the frequency has them), BYMONTHDAY (negative ones
too), BYMONTH, BYSETPOS, WKST and excluded dates, in several zones, floating and zoned, with
starts in and beside daylight-saving gaps, each asked at several moments for its next
occurrences as python3-dateutil computes them. Each rule is also expanded by the plain
period-by-period expander below, and a rule on which the two differ is left out, so neither
one's slip decides a row. Run it once (it needs python3-dateutil); the calendar tests read the
table it writes.

    python3 make_rule_occurrences.py > rule_occurrences.tsv

Every start is the rule's own first occurrence by both expanders (a start the rule does not
give is read differently by different calendars). The columns are those of dateutil_occurrences.tsv.
"""
import calendar
import datetime as dt
import random
import sys
from zoneinfo import ZoneInfo

from dateutil import rrule

UTC = dt.timezone.utc
WANTED = 4
END = dt.datetime(2040, 1, 1)

ZONES = {
    "Europe/London": ["20270328T013000", "20271030T090000", "20270105T230000"],
    "America/New_York": ["20270314T023000", "20270105T000000", "20270620T183000"],
    "Australia/Sydney": ["20271003T023000", "20270131T120000", "20270404T013000"],
    "Europe/Berlin": ["20270328T023000", "20270105T080000", "20271231T235900"],
    "Pacific/Auckland": ["20270926T023000", "20270228T070000", "20270815T210000"],
}
CODES = ["MO", "TU", "WE", "TH", "FR", "SA", "SU"]

# The classes that must be covered whatever the random draw gives.
FIXED = [
    "FREQ=WEEKLY;BYDAY=MO,FR;BYSETPOS=1",
    "FREQ=WEEKLY;BYDAY=MO,WE,FR;BYSETPOS=-1",
    "FREQ=DAILY;BYMONTHDAY=-1",
    "FREQ=DAILY;BYMONTHDAY=30,-1",
    "FREQ=DAILY;BYMONTHDAY=-3,-1;BYMONTH=2,3",
    "FREQ=MONTHLY;BYMONTHDAY=5,28,-2;BYSETPOS=3,-2",
    "FREQ=MONTHLY;BYMONTHDAY=1,-31,15;BYSETPOS=2",
    "FREQ=WEEKLY;INTERVAL=2;BYDAY=TU,SU;WKST=SA",
    "FREQ=WEEKLY;INTERVAL=3;BYDAY=MO,SA;WKST=SU",
    "FREQ=DAILY;BYSETPOS=1",
    "FREQ=DAILY;BYDAY=MO,TU;BYSETPOS=-1",
    "FREQ=YEARLY;BYMONTHDAY=5,28,-28",
    "FREQ=YEARLY;BYMONTHDAY=-1;COUNT=20",
    "FREQ=MONTHLY;BYDAY=-1FR",
    "FREQ=MONTHLY;BYDAY=MO,TU,WE,TH,FR;BYSETPOS=-1",
    "FREQ=YEARLY;BYDAY=20MO",
    "FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU",
]


def wall_text(wall):
    return wall.strftime("%Y%m%dT%H%M%S")


def instant(wall, zone):
    """The Unix time of a wall-clock time in the zone, read as RFC 5545 reads it: a time in a
    gap with the offset before it, a repeated time as its first reading (zoneinfo's fold 0,
    which also follows the zone's rule past the last change its file lists)."""
    return int(wall.replace(tzinfo=zone, fold=0).timestamp())


def random_rule(rnd):
    freq = rnd.choice(["DAILY", "WEEKLY", "MONTHLY", "YEARLY"])
    parts = ["FREQ=" + freq]
    if rnd.random() < 0.4:
        parts.append("INTERVAL=%d" % rnd.randint(2, 4))
    ordinals = freq in ("MONTHLY", "YEARLY")
    if rnd.random() < 0.5:
        days = rnd.sample(CODES, rnd.randint(1, 3))
        if ordinals and rnd.random() < 0.5:
            limit = 4 if freq == "MONTHLY" else 50
            days = ["%d%s" % (rnd.choice([1, 2, 3, -1, -2, rnd.randint(-limit, limit) or 1]), d)
                    for d in days]
        parts.append("BYDAY=" + ",".join(days))
    if rnd.random() < 0.45:
        days = {rnd.choice([1, 5, 13, 15, 28, 29, 30, 31, -1, -2, -28, rnd.randint(-31, 31) or 1])
                for _ in range(rnd.randint(1, 3))}
        parts.append("BYMONTHDAY=" + ",".join(map(str, sorted(days))))
    if rnd.random() < 0.3 or (freq == "YEARLY" and rnd.random() < 0.3):
        months = sorted(rnd.sample(range(1, 13), rnd.randint(1, 3)))
        parts.append("BYMONTH=" + ",".join(map(str, months)))
    if rnd.random() < 0.3:
        pos = {rnd.choice([1, 2, 3, -1, -2]) for _ in range(rnd.randint(1, 2))}
        parts.append("BYSETPOS=" + ",".join(map(str, sorted(pos))))
    if rnd.random() < 0.4:
        parts.append("WKST=" + rnd.choice(CODES))
    return parts


# --- the plain expander: every period's days, widened or narrowed as RFC 5545's table says ---

def weekday_matches(entry, day, first, last):
    code, n = entry
    if day.weekday() != CODES.index(code):
        return False
    if n > 0:
        return (day - first).days // 7 + 1 == n
    if n < 0:
        return (last - day).days // 7 + 1 == -n
    return True


def parse(rule):
    r = {"INTERVAL": 1}
    for part in rule.split(";"):
        name, value = part.split("=")
        r[name] = value
    r["INTERVAL"] = int(r["INTERVAL"])
    r["BYDAY"] = [(d[-2:], int(d[:-2] or 0)) for d in r["BYDAY"].split(",")] if "BYDAY" in r else []
    for name in ("BYMONTHDAY", "BYMONTH", "BYSETPOS"):
        r[name] = [int(v) for v in r[name].split(",")] if name in r else []
    return r


def month_days(r, year, month, scope, start):
    length = calendar.monthrange(year, month)[1]
    first = dt.date(year, month, 1)
    last = dt.date(year, month, length)
    lo, hi = scope if scope else (first, last)
    if r["BYMONTHDAY"]:
        out = set()
        for md in r["BYMONTHDAY"]:
            d = md if md > 0 else length + 1 + md
            if 1 <= d <= length:
                day = dt.date(year, month, d)
                if not r["BYDAY"] or any(weekday_matches(e, day, lo, hi) for e in r["BYDAY"]):
                    out.add(day)
        return out
    if r["BYDAY"]:
        return {first + dt.timedelta(i) for i in range(length)
                if any(weekday_matches(e, first + dt.timedelta(i), lo, hi) for e in r["BYDAY"])}
    return {dt.date(year, month, start.day)} if start.day <= length else set()


def limits(r, day, weekdays=True):
    if r["BYMONTH"] and day.month not in r["BYMONTH"]:
        return False
    if weekdays and r["BYDAY"] and day.weekday() not in [CODES.index(c) for c, _ in r["BYDAY"]]:
        return False
    if r["BYMONTHDAY"]:
        length = calendar.monthrange(day.year, day.month)[1]
        return any((md if md > 0 else length + 1 + md) == day.day for md in r["BYMONTHDAY"])
    return True


def period(r, start, k):
    freq, n = r["FREQ"], r["INTERVAL"] * k
    if freq == "DAILY":
        day = start + dt.timedelta(n)
        return [day] if limits(r, day) else []
    if freq == "WEEKLY":
        wkst = CODES.index(r.get("WKST", "MO"))
        anchor = start - dt.timedelta((start.weekday() - wkst) % 7) + dt.timedelta(7 * n)
        codes = [CODES.index(c) for c, _ in r["BYDAY"]] or [start.weekday()]
        return [anchor + dt.timedelta(i) for i in range(7)
                if (anchor + dt.timedelta(i)).weekday() in codes
                and limits(r, anchor + dt.timedelta(i), weekdays=False)]
    if freq == "MONTHLY":
        index = start.year * 12 + start.month - 1 + n
        year, month = divmod(index, 12)
        if year > 9999 or (r["BYMONTH"] and month + 1 not in r["BYMONTH"]):
            return []
        return sorted(month_days(r, year, month + 1, None, start))
    year = start.year + n
    if year > 9999:
        return []
    first, last = dt.date(year, 1, 1), dt.date(year, 12, 31)
    if not r["BYMONTH"] and not r["BYMONTHDAY"] and r["BYDAY"]:
        return [first + dt.timedelta(i) for i in range((last - first).days + 1)
                if any(weekday_matches(e, first + dt.timedelta(i), first, last) for e in r["BYDAY"])]
    if not r["BYMONTH"] and not r["BYMONTHDAY"]:
        ok = start.day <= calendar.monthrange(year, start.month)[1]
        return [dt.date(year, start.month, start.day)] if ok else []
    out = set()
    for month in r["BYMONTH"] or range(1, 13):
        out |= month_days(r, year, month, None if r["BYMONTH"] else (first, last), start)
    return sorted(out)


def plain_expand(rule, start, until, end):
    """The occurrences from the start (itself the first) up to end, as naive wall-clock times."""
    r = parse(rule)
    count = int(r["COUNT"]) if "COUNT" in r else None
    out = []
    k = 0
    while (count is None or len(out) < count) and (not out or out[-1] <= end):
        days = period(r, start.date(), k)
        if r["BYSETPOS"] and days:
            days = sorted({days[p - 1 if p > 0 else len(days) + p] for p in r["BYSETPOS"]
                           if -len(days) <= p <= len(days) and p != 0})
        for day in days:
            t = dt.datetime.combine(day, start.time())
            if t >= start and (count is None or len(out) < count):
                out.append(t)
        k += 1
        if k > 40000:
            break
    return [t for t in out if t <= end and (until is None or t <= until)]


def rows():
    rnd = random.Random(5545)
    rules = FIXED + [";".join(random_rule(rnd)) for _ in range(700)]
    kept = dropped = 0
    for index, base in enumerate(rules):
        zone_name = list(ZONES)[index % len(ZONES)]
        zone = ZoneInfo(zone_name)
        floating = index % 3 != 2
        seed = dt.datetime.strptime(rnd.choice(ZONES[zone_name]), "%Y%m%dT%H%M%S")
        try:
            first = rrule.rrulestr(base, dtstart=seed).after(seed, inc=True)
        except ValueError:
            continue
        if first is None or first > dt.datetime(2030, 1, 1):
            continue
        ending = rnd.random()
        rule, until = base, None
        if "COUNT" not in base and ending < 0.2:
            rule += ";COUNT=%d" % rnd.randint(1, 12)
        elif "COUNT" not in base and ending < 0.4:
            until = first + dt.timedelta(days=rnd.randint(20, 900), hours=rnd.randint(0, 23))
            if floating:
                rule += ";UNTIL=" + wall_text(until)
            else:
                utc = until.replace(tzinfo=zone, fold=0).astimezone(UTC)
                rule += ";UNTIL=" + utc.strftime("%Y%m%dT%H%M%SZ")
                until = utc.astimezone(zone).replace(tzinfo=None)
        dtstart = first if floating else first.replace(tzinfo=zone)
        end = END if floating else END.replace(tzinfo=zone)
        walls = [w.replace(tzinfo=None) for w in
                 rrule.rrulestr(rule, dtstart=dtstart).between(dtstart, end, inc=True)]
        if not walls or walls[0] != first:
            continue
        if plain_expand(rule, first, until, END) != walls:
            dropped += 1
            continue
        kept += 1
        for excluded in ([], [w for i, w in enumerate(walls) if i in (1, 4)]):
            times = [instant(w, zone) for w in walls if w not in excluded]
            begin = instant(first, zone)
            moments = [begin - 86400 + 7, begin + 7, begin + 40 * 86400 + 7,
                       begin + 400 * 86400 + 7, begin + 1200 * 86400 + 7]
            for at in moments:
                after = [t for t in times if t > at][:WANTED]
                yield [zone_name, "local" if floating else "zoned", wall_text(first), rule,
                       ",".join(wall_text(w) for w in excluded) or "-", str(at),
                       ",".join(map(str, after)) or "-"]
    print("rules kept %d, left out where the expanders differ %d" % (kept, dropped),
          file=sys.stderr)


def main():
    out = sys.stdout
    out.write("# Generated by make_rule_occurrences.py with python3-dateutil; do not edit.\n")
    for row in rows():
        out.write("\t".join(row) + "\n")


if __name__ == "__main__":
    main()
