# An independent expansion of recurrence series, standard library only; run
# after series_stops.py, which applies the program's stop rules.
#
# Candidates come from the usual reading of a recurrence rule (DTSTART = the
# series' start, weeks from Sunday, BYxxx limiting or expanding the period's
# set, candidates before DTSTART dropped).
#
# Input, one series per line, "-" for an absent value:
#   FREQ INTERVAL COUNT UNTIL LIMIT BYMONTH BYDAY START END EXDATES
# Output, one line per series: every occurrence as start/end, blank-separated.
import calendar
import datetime as dt

WEEKDAYS = {"MO": 0, "TU": 1, "WE": 2, "TH": 3, "FR": 4, "SA": 5, "SU": 6}


def read_codes(text):
    codes = []
    for code in text.split(","):
        codes.append((int(code[:-2]) if code[:-2] else 0, WEEKDAYS[code[-2:]]))
    return codes


def days_named(year, month, codes):
    last = calendar.monthrange(year, month)[1]
    days = []
    for day in range(1, last + 1):
        weekday = dt.date(year, month, day).weekday()
        for ordinal, wanted in codes:
            if wanted == weekday and ordinal in (0, (day - 1) // 7 + 1, -((last - day) // 7 + 1)):
                days.append(day)
                break
    return days


def day_if_valid(year, month, day):
    return [day] if day <= calendar.monthrange(year, month)[1] else []


def periods(freq, interval, months, codes, start):
    """Each period's candidate set, in time order."""
    time = start.time()
    k = 0
    while True:
        if freq == "HOURLY":
            yield [start + dt.timedelta(hours=k * interval)]
        elif freq == "DAILY":
            day = start.date() + dt.timedelta(days=k * interval)
            if not codes or day.weekday() in [w for _, w in codes]:
                yield [dt.datetime.combine(day, time)]
        elif freq == "WEEKLY":
            sunday = start.date() - dt.timedelta(days=(start.weekday() + 1) % 7)
            week = sunday + dt.timedelta(days=7 * interval * k)
            wanted = {w for _, w in codes} if codes else {start.weekday()}
            days = [week + dt.timedelta(days=i) for i in range(7)]
            yield [dt.datetime.combine(d, time) for d in days if d.weekday() in wanted]
        elif freq == "MONTHLY":
            year, month = divmod(start.year * 12 + start.month - 1 + k * interval, 12)
            month += 1
            if year > 9999:
                return
            days = days_named(year, month, codes) if codes else day_if_valid(year, month, start.day)
            yield [dt.datetime(year, month, d, time.hour, time.minute, time.second) for d in days]
        else:
            year = start.year + k * interval
            if year > 9999:
                return
            found = []
            for month in sorted(set(months)) if months else [start.month]:
                days = days_named(year, month, codes) if codes else day_if_valid(year, month, start.day)
                found += [dt.datetime(year, month, d, time.hour, time.minute, time.second) for d in days]
            yield sorted(found)
        k += 1


def candidates(freq, interval, months, codes, start):
    try:
        for found in periods(freq, interval, months, codes, start):
            for t in found:
                if t > start:
                    yield t
    except OverflowError:
        return


def series(fields):
    freq, interval, count, until, limit, months, codes, start, end, exdates = fields
    start = read_time(start)
    later = candidates(freq, int(interval), [int(m) for m in months.split(",")] if months != "-" else [],
                       read_codes(codes) if codes != "-" else [], start)
    return occurrences(start, read_time(end), later, int(count) if count != "-" else None,
                       read_time(until) if until != "-" else None, read_time(limit) if limit != "-" else None,
                       read_ranges(exdates))


run(series)
