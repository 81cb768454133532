# The occurrences a periodic alarm fires at, expanded from its first
# occurrence with python3-dateutil's rrule as the reference reading of its
# rule; run after the recurrence tests' series_stops.py, which applies the
# program's count, until and exception rules.
#
# A series from the 29th to the 31st of a month keeps to the month's last
# day where that day is missing, and one from 29 February falls on
# 28 February in common years: rrule reads that as the last of the days from
# the 28th to the start's day (bymonthday with bysetpos=-1).
#
# Input, one alarm per line: RULE START END HORIZON.
# Output, one line per alarm: every occurrence as start/end, blank-separated,
# up to the first one after HORIZON.
from dateutil import rrule

CODES = {"MO": rrule.MO, "TU": rrule.TU, "WE": rrule.WE, "TH": rrule.TH, "FR": rrule.FR, "SA": rrule.SA,
         "SU": rrule.SU}


def weekday(code):
    ordinal, name = code[:-2], code[-2:]
    return CODES[name](int(ordinal)) if ordinal else CODES[name]


def alarm(fields):
    text, start, end, horizon = fields
    text, _, exdates = text.partition("#EXDATES:")
    parts = dict(part.partition("=")[::2] for part in text[len("RRULE:"):].split(";"))
    start, end, horizon = read_time(start), read_time(end), read_time(horizon)
    frequency = getattr(rrule, parts["FREQ"])
    options = {"dtstart": start, "wkst": rrule.SU, "interval": int(parts.get("INTERVAL", "1"))}
    if "BYMONTH" in parts:
        options["bymonth"] = [int(m) for m in parts["BYMONTH"].split(",")]
    if "BYDAY" in parts:
        options["byweekday"] = [weekday(code) for code in parts["BYDAY"].split(",")]
    plain = "BYMONTH" not in parts and "BYDAY" not in parts
    if plain and frequency == rrule.MONTHLY and start.day > 28:
        options.update(bymonthday=tuple(range(28, start.day + 1)), bysetpos=-1)
    if plain and frequency == rrule.YEARLY and (start.month, start.day) == (2, 29):
        options.update(bymonth=2, bymonthday=(28, 29), bysetpos=-1)

    def later():
        for t in rrule.rrule(frequency, **options):
            if t > start:
                yield t
                if t > horizon:
                    return

    count = int(parts["COUNT"]) if "COUNT" in parts else None
    until = read_time(parts["UNTIL"]) if "UNTIL" in parts else None
    return occurrences(start, end, later(), count, until, None, read_ranges(exdates or "-"))


run(alarm)
