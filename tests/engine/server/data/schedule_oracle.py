# The calendar facts the scheduler relies on, computed with Python's calendar
# and datetime modules, for the tests to hold the server's routines against.
#
# Input "weekdays FIRST LAST": prints "year month weekday code day" for every
# month of those years, every weekday (1 Sunday to 7 Saturday) and every
# occurrence code (32 to 35 the first to fourth, 36 the last).
# Input "between" and then lines "A B" (ISO date-times with milliseconds):
# prints "hours days weeks", the whole units from A to B, truncated toward
# zero.
import calendar
import datetime
import sys

lines = sys.stdin.read().split("\n")
command = lines[0].split()
out = []
if command[0] == "weekdays":
    for year in range(int(command[1]), int(command[2]) + 1):
        for month in range(1, 13):
            days = calendar.monthrange(year, month)[1]
            for weekday in range(1, 8):
                # calendar counts Monday as 0; the server counts Sunday as 1.
                python_day = (weekday - 2) % 7
                found = [d for d in range(1, days + 1) if calendar.weekday(year, month, d) == python_day]
                for code in range(32, 36):
                    out.append("%d %d %d %d %d" % (year, month, weekday, code, found[code - 32]))
                out.append("%d %d %d %d %d" % (year, month, weekday, 36, found[-1]))
else:
    def whole(span, unit):
        ms = span // datetime.timedelta(milliseconds=1)
        per = unit // datetime.timedelta(milliseconds=1)
        return ms // per if ms >= 0 else -((-ms) // per)

    for line in lines[1:]:
        if not line.strip():
            continue
        a, b = (datetime.datetime.fromisoformat(text) for text in line.split())
        span = b - a
        out.append("%d %d %d" % (whole(span, datetime.timedelta(hours=1)), whole(span, datetime.timedelta(days=1)),
                                 whole(span, datetime.timedelta(weeks=1))))
print("\n".join(out))
