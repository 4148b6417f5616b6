#!/usr/bin/python3
"""Time openpyxl's read-only mode on a workbook, for comparison with workbook_bench:
reads every cell value of every sheet and prints seconds, cells/s and peak memory.

usage: bench_openpyxl.py FILE.xlsx
"""
import resource, sys, time

import openpyxl

def main():
    path = sys.argv[1]
    start = time.perf_counter()
    wb = openpyxl.load_workbook(path, read_only=True, data_only=True)
    cells = 0
    chars = 0
    for ws in wb.worksheets:
        for row in ws.iter_rows(values_only=True):
            for v in row:
                cells += 1
                if v is not None:
                    chars += len(str(v))
    wb.close()
    secs = time.perf_counter() - start
    peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024.0
    print('openpyxl read-only: %s: %d cells in %.2f s, %.0f cells/s, peak RSS %.0f MB' %
          (path, cells, secs, cells / secs, peak))

if __name__ == '__main__':
    main()
