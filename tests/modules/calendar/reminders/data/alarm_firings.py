# The moments at which the acceptance scenario's alarms must fire, as
# python3-dateutil's rruleset reads their series: a daily alarm at 08:30, one
# at 02:30 (a wall time skipped in March and repeated in October: once each
# day) and a monthly one from 31 January 2027, a yearly one from 29 February
# 2024. A series
# from the 29th to the 31st keeps to the month's last day where that day is
# missing (bymonthday with bysetpos=-1); exceptions are exdates.
#
# Input, one line: the first and the last moment of the run.
# Output, one line per firing in time order: the series' name and the moment.
import sys
from datetime import datetime, timedelta

from dateutil import rrule

first, last = (datetime.strptime(t, "%Y-%m-%dT%H:%M:%S") for t in sys.stdin.read().split())


def series(name, rule, exdates=()):
    rs = rrule.rruleset()
    rs.rrule(rule)
    for day in exdates:
        rs.exdate(day)
    return [(t, name) for t in rs.between(first, last, inc=True)]


def day(text, hour, minute):
    return datetime.strptime(text, "%Y-%m-%d").replace(hour=hour, minute=minute)


daily = series("daily", rrule.rrule(rrule.DAILY, dtstart=day("2027-01-31", 8, 30)),
               [day(d, 8, 30) for d in ("2027-03-10", "2027-07-01", "2027-12-25", "2027-05-11")])
night = series("night", rrule.rrule(rrule.DAILY, dtstart=day("2027-01-31", 2, 30)))
monthly = series("monthly", rrule.rrule(rrule.MONTHLY, dtstart=day("2027-01-31", 18, 0),
                                        bymonthday=(28, 29, 30, 31), bysetpos=-1),
                 [day(d, 18, 0) for d in ("2027-06-30", "2027-09-30")])
yearly = series("yearly", rrule.rrule(rrule.YEARLY, dtstart=day("2024-02-29", 7, 0), bymonth=2,
                                      bymonthday=(28, 29), bysetpos=-1))
for moment, name in sorted(daily + night + monthly + yearly):
    print(name, moment.strftime("%Y-%m-%d %H:%M:%S"))
