#!/usr/bin/env python3
"""The UI binding formatter against Python's own number formatting.

Usage: number_format_python_test.py <number_format_table>

Python formats each case with `format` over `decimal.Decimal(value)`, the exact binary value of
the double, in a context that rounds halves away from zero (ROUND_HALF_UP on the magnitude),
which is the rounding the formatter promises. The formats Python writes differently are adapted
in one place each: E's exponent has at least three digits, P puts a blank before "%", the
significant-digit forms come from Python's float "G" over the already rounded value, and a
result whose digits are all zero has no minus sign. The cases are the pinned examples, the
ties, the extremes and a seeded sweep of values with few and with many binary digits.
"""
import decimal
import random
import re
import subprocess
import sys
from decimal import Decimal, ROUND_HALF_UP

CONTEXT = decimal.Context(prec=2000, rounding=ROUND_HALF_UP, Emin=-9999, Emax=9999)
decimal.setcontext(CONTEXT)


def unsigned_zero(text):
    if text.startswith('-') and not re.search('[1-9]', text):
        return text[1:]
    return text


def fixed(value, decimals, grouped=False):
    if value != value:
        return 'NaN'
    if value in (float('inf'), float('-inf')):
        return 'Infinity' if value > 0 else '-Infinity'
    return unsigned_zero(format(Decimal(value), (',' if grouped else '') + '.%df' % decimals))


def significant(value, digits, letter='G'):
    if value != value:
        return 'NaN'
    if value in (float('inf'), float('-inf')):
        return 'Infinity' if value > 0 else '-Infinity'
    rounded = decimal.Context(prec=digits, rounding=ROUND_HALF_UP).plus(Decimal(value))
    if abs(rounded) > Decimal(sys.float_info.max):  # rounded up beyond the largest double
        return format(rounded.normalize(), 'E' if letter == 'G' else 'e')  # exponent 308: three digits anyway
    return unsigned_zero(format(float(rounded), '.%d%s' % (digits, letter)))


def scientific(value, decimals, letter):
    text = format(Decimal(value), '.%d%s' % (decimals, letter))
    mantissa, exponent = re.match(r'(.*[0-9])[eE]([+-]?\d+)$', text).groups()
    exponent = int(exponent)
    return unsigned_zero('%s%s%s%03d' % (mantissa, letter, '-' if exponent < 0 else '+', abs(exponent)))


def percent(value, decimals):
    return unsigned_zero(format(CONTEXT.multiply(Decimal(value), 100), ',.%df' % decimals)) + ' %'


PICTURES = {
    '0.00': lambda v: fixed(v, 2),
    '#,##0': lambda v: fixed(v, 0, True),
    '#,##0.00': lambda v: fixed(v, 2, True),
    '0.##': lambda v: fixed(v, 2).rstrip('0').rstrip('.'),
    '000': lambda v: unsigned_zero(('-' if v < 0 else '') + fixed(abs(v), 0).zfill(3)),
}


def expected(value, fmt):
    if fmt == '':
        return significant(value, 15)
    if fmt[0] == 'K':
        try:
            decimals = int(fmt[1:]) if len(fmt) > 1 else 2
        except ValueError:
            decimals = 2
        for limit, suffix in ((1e9, 'B'), (1e6, 'M'), (1e3, 'K')):
            if value >= limit:
                return fixed(value / limit, decimals) + suffix
        return fixed(value, 0)
    if fmt[0] == 'D':
        integer = int(value)
        return ('-' if integer < 0 else '') + str(abs(integer)).zfill(int(fmt[1:] or '0'))
    if fmt in PICTURES:
        return PICTURES[fmt](value)
    letter, precision = fmt[0], int(fmt[1:]) if len(fmt) > 1 else None
    if letter in 'Ff':
        return fixed(value, 2 if precision is None else precision)
    if letter in 'Nn':
        return fixed(value, 2 if precision is None else precision, True)
    if letter in 'Ee':
        return scientific(value, 6 if precision is None else precision, letter)
    if letter in 'Gg':
        if not precision:
            return significant(value, 15)
        return significant(value, precision, 'G' if letter == 'G' else 'g')
    if letter in 'Pp':
        return percent(value, 2 if precision is None else precision)
    raise ValueError(fmt)


PINNED = [
    (1234, 'K'), (1234, 'K1'), (1500, 'K0'), (2500, 'K0'), (1000, 'K'), (999, 'K'), (999.6, 'K'),
    (2500000, 'K'), (3e9, 'K3'), (-5000, 'K'), (1234, 'Kx'), (999999, 'K'), (1000000, 'K'), (12500, 'K1'),
    (13000, 'K1'), (1234, 'K 3 '), (1234, 'K+1'), (42, 'D'), (42, 'D5'), (3.99, 'D'), (-3.99, 'D2'), (-42, 'D5'),
    (0.5, 'F2'), (1234.5, 'N1'), (1234.5, ''), (0.1, ''), (1 / 3, ''), (1e15, ''), (0.00001, ''),
    (0.0001, ''), (123456789012345.6, ''), (-2.5, ''), (0.1 + 0.2, ''), (5e-324, ''), (1.7976931348623157e308, ''),
    (2.5, 'F0'), (-2.5, 'F0'), (0.125, 'F2'), (1.005, 'F2'), (2.675, 'F2'), (0.5, 'F0'), (1.5, 'F0'),
    (-0.001, 'F2'), (-0.0, ''), (1e21, 'F2'), (1234567.891, 'N2'), (-1234567.891, 'N0'), (12345, 'G4'),
    (0.000123456, 'G3'), (1234.5, 'E2'), (0.000123456, 'E3'), (-1e-300, 'e1'), (5e-324, 'E3'), (0.125, 'P1'),
    (0.5, 'P'), (12.345, 'P0'), (1234.5, 'F'), (1234.5, 'E'), (0.25, 'g2'), (1234.5, '0.00'), (1234567.5, '#,##0'),
    (-0.5, '#,##0'), (1234.5, '#,##0.00'), (1.5, '0.##'), (2.0, '0.##'), (7, '000'), (-7, '000'),
]

FORMATS = ['', 'K', 'K0', 'K1', 'K3', 'F0', 'F1', 'F2', 'F5', 'N0', 'N2', 'E0', 'E2', 'E8', 'G1', 'G2', 'G7',
           'G15', 'P0', 'P2', 'D', 'D3', '0.00', '#,##0']


def sweep():
    generator = random.Random(57)
    cases = []
    for _ in range(600):
        kind = generator.randrange(4)
        if kind == 0:  # few binary digits: halves at some precision
            value = generator.randrange(-100000, 100000) / 2 ** generator.randrange(0, 12)
        elif kind == 1:  # integers, many of them ending in 5
            value = float(generator.randrange(-10 ** 12, 10 ** 12) * 5)
        elif kind == 2:  # any magnitude
            value = generator.uniform(-1, 1) * 10 ** generator.randrange(-12, 20)
        else:  # short decimals, which a double holds only approximately
            value = round(generator.uniform(-1e6, 1e6), generator.randrange(0, 6))
        cases.append((value, generator.choice(FORMATS)))
    return cases


def main():
    tool = sys.argv[1]
    cases = [(float(v), f) for v, f in PINNED] + sweep()
    cases = [(v, f) for v, f in cases if not (f.startswith('E') and v == 0) and not (f.startswith('D') and abs(v) >= 2 ** 63)]
    lines = ''.join('%r\t%s\n' % (v, f) for v, f in cases)
    output = subprocess.run([tool], input=lines, capture_output=True, text=True, check=True).stdout.split('\n')
    failures = 0
    for (value, fmt), got in zip(cases, output):
        want = expected(value, fmt)
        if got != want:
            failures += 1
            print('%r with %r: formatter %r, Python %r' % (value, fmt, got, want))
    if len(output) < len(cases):
        print('the table tool wrote %d lines for %d cases' % (len(output), len(cases)))
        failures += 1
    print('%d cases, %d differ' % (len(cases), failures))
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
