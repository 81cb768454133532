#!/usr/bin/env python3
"""Writes a workbook with another program's writer: two sheets, formulas,
styles, a merge, a column width and accented texts."""
import sys
import xlwt

book = xlwt.Workbook(encoding="utf-8")
one = book.add_sheet("Données")
bold = xlwt.easyxf("font: bold on, colour red; align: horiz center")
one.write(0, 0, "Libellé", bold)
for r, v in enumerate([1.5, 2, 3.25], start=1):
    one.write(r, 0, v)
one.write(4, 0, xlwt.Formula("SUM(A2:A4)"))
one.write(5, 0, xlwt.Formula("A2*2+$A$3"))
one.write(6, 0, xlwt.Formula('IF(A2>1,"grand","petit")'))
one.write(7, 0, xlwt.Formula("AVERAGE(A2:A4)-MIN(A2:A4)"))
one.write(0, 1, True)
one.write(1, 1, 123456)
one.write_merge(9, 10, 0, 2, "fusion")
one.col(0).width = 5000
two = book.add_sheet("Deux")
two.write(0, 0, "été")
two.write(1, 0, xlwt.Formula("ROUND(2.345,2)"))
book.save(sys.argv[1])
