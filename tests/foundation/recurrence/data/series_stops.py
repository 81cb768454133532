# The program's stop rules over the candidates of a series, shared by the
# recurrence tests' Python expansions (each is run after this file).
#
# The start is always the first occurrence. A count includes it, and a limit
# stops a count after the first later occurrence. Without a count the series
# runs while the previous candidate is earlier than the until (or the limit,
# or 100 years on), keeping candidates whose day is not after that end's day.
# Exceptions remove, last, the occurrences lying wholly inside a range (whole
# days when both ends are at midnight, with a margin of 86.4 ms otherwise).
import calendar
import datetime as dt
import sys

MARGIN = dt.timedelta(microseconds=86400)


def read_time(text):
    return dt.datetime(int(text[0:4]), int(text[4:6]), int(text[6:8]),
                       int(text[9:11]), int(text[11:13]), int(text[13:15]))


def write_time(t):
    return "%04d%02d%02dT%02d%02d%02d" % (t.year, t.month, t.day, t.hour, t.minute, t.second)


def read_ranges(text):
    """'start/end,...' or '-' for none."""
    ranges = []
    if text != "-":
        for piece in text.split(","):
            a, b = piece.split("/")
            ranges.append((read_time(a), read_time(b)))
    return ranges


def add_years(t, years):
    day = min(t.day, calendar.monthrange(t.year + years, t.month)[1])
    return t.replace(year=t.year + years, day=day)


def occurrences(start, end, later, count, until, limit, ranges):
    """The series' occurrences as one output line; later yields the
    candidates after start in time order; count, until and limit may be
    None."""
    duration = end - start
    found = [start]
    if count is not None:
        for t in later if count > 1 else []:
            found.append(t)
            if len(found) >= count or (limit and t > limit):
                break
    else:
        finish = until or limit or add_years(start, 100)
        previous = start
        for t in later:
            if previous >= finish:
                break
            previous = t
            if t.date() <= finish.date():
                found.append(t)

    def removed(s):
        e = s + duration
        for a, b in ranges:
            if a.time() == dt.time() and b.time() == dt.time():
                if s.date() >= a.date() and e.date() <= b.date():
                    return True
            elif s >= a - MARGIN and e <= b + MARGIN:
                return True
        return False

    return " ".join(write_time(s) + "/" + write_time(s + duration) for s in found if not removed(s))


def run(series):
    """Prints series(fields) for every line of the standard input."""
    for line in sys.stdin:
        if line.strip():
            print(series(line.split()))
