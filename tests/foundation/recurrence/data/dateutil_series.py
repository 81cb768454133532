# Recurrence series expanded with python3-dateutil's rrule as the reference
# reading of a rule; run after series_stops.py, which applies the program's
# stop rules.
#
# The rule as the program stores it loses COUNT, UNTIL and its exceptions;
# the rest, with weeks starting on Sunday, goes to rrule with a naive DTSTART
# = the series' start. The start, then the reference's candidates later than
# it, go through the stop rules with the count, until, limit and exceptions.
#
# Input, one series per line: RULE START END LIMIT ("-" for no limit).
# Output, one line per series: every occurrence as start/end, blank-separated.
from dateutil import rrule


def series(fields):
    text, start, end, limit = fields
    text, _, exdates = text.partition("#EXDATES:")
    kept = []
    count = until = None
    for part in text[len("RRULE:"):].split(";"):
        name, _, value = part.partition("=")
        if name == "COUNT":
            count = int(value)
        elif name == "UNTIL":
            until = read_time(value)
        else:
            kept.append(part)
    start = read_time(start)
    reference = rrule.rrulestr("RRULE:" + ";".join(kept + ["WKST=SU"]), dtstart=start)
    later = (t for t in reference if t > start)
    return occurrences(start, read_time(end), later, count, until, read_time(limit) if limit != "-" else None,
                       read_ranges(exdates or "-"))


run(series)
