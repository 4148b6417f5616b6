#!/usr/bin/python3
"""Writes the example workbooks of this folder: orders.xlsx, customers.xlsx and
monthly/sales-2026-01.xlsx .. sales-2026-03.xlsx.

The content is fixed (a seeded generator and fixed lists), and the packages
are rewritten with fixed timestamps, so that running this script again gives
the same bytes. Needs openpyxl (Debian: python3-openpyxl).

    /usr/bin/python3 examples/make_examples.py [OUTPUT_FOLDER]

OUTPUT_FOLDER defaults to the folder of this script.
"""

import datetime
import io
import os
import random
import sys
import zipfile

import openpyxl
from openpyxl.styles import Font

FIXED_TIME = datetime.datetime(2026, 4, 1, 9, 0, 0)
ZIP_TIME = (2026, 4, 1, 9, 0, 0)

# Customer code, name, city, country, e-mail. Codes keep their leading zeros:
# they are text in the workbook and VARCHAR2 in the table.
CUSTOMERS = [
    ("000104", "Müller Haustechnik GmbH", "München", "DE", "einkauf@mueller-haustechnik.example"),
    ("000117", "Šťastný a syn s.r.o.", "Brno", "CZ", "objednavky@stastny.example"),
    ("000123", "Łukasz Wiśniewski", "Kraków", "PL", "lukasz.wisniewski@example.pl"),
    ("000131", "Guðrún Ólafsdóttir", "Reykjavík", "IS", "gudrun@olafsdottir.example"),
    ("000145", "Ferretería Nuñez", "Sevilla", "ES", "pedidos@ferreteria-nunez.example"),
    ("000158", "Françoise Lefèvre SARL", "Lyon", "FR", "contact@lefevre-sarl.example"),
    ("000162", "Søren Kierkegård ApS", "Århus", "DK", "ordre@kierkegaard-aps.example"),
    ("000179", "Zoë Ångström", "Göteborg", "SE", "zoe.angstrom@example.se"),
    ("000183", "Jürgen Weiß KG", "Köln", "DE", "j.weiss@weiss-kg.example"),
    ("000196", "Dvořák Nábytek a.s.", "Plzeň", "CZ", "info@dvorak-nabytek.example"),
    ("000204", "Mikołaj Żółkiewski", "Gdańsk", "PL", "m.zolkiewski@example.pl"),
    ("000211", "João Gonçalves Lda.", "Porto", "PT", "encomendas@goncalves.example"),
    ("000227", "Ærø Fiskeri", "Ærøskøbing", "DK", "salg@aero-fiskeri.example"),
    ("000238", "Čokoládovna Kovář", "Olomouc", "CZ", "kovar@cokoladovna.example"),
    ("000245", "Bäckerei Grün", "Graz", "AT", "bestellung@baeckerei-gruen.example"),
    ("000259", "Íñigo Martínez", "Bilbao", "ES", "inigo.martinez@example.es"),
    ("000263", "Ödön Szőke Kft.", "Pécs", "HU", "rendeles@szoke-kft.example"),
    ("000270", "Noémie Desrosiers", "Québec", "CA", "noemie@desrosiers.example"),
    ("000286", "Þórður Sigurðsson ehf.", "Akureyri", "IS", "thordur@sigurdsson.example"),
    ("000291", "Agnieszka Łączyńska", "Łódź", "PL", "a.laczynska@example.pl"),
    ("000305", "Café Crème Genève", "Genève", "CH", "cafe@creme-geneve.example"),
    ("000312", "Dağdelen Tekstil A.Ş.", "İzmir", "TR", "siparis@dagdelen.example"),
    ("000328", "Niamh Ó Súilleabháin", "Corcaigh", "IE", "niamh@osuilleabhain.example"),
    ("000334", "Nørgaard & Sønner", "Odense", "DK", "info@norgaard-sonner.example"),
    ("000347", "Renée Østergård", "Aalborg", "DK", "renee@ostergard.example"),
]

STATUSES = ["Shipped", "Shipped", "Shipped", "Invoiced", "Open", "Cancelled"]
REGIONS = ["North", "South", "East", "West"]
PRODUCTS = [
    ("PT-1001", "Pipe fitting 15 mm", 2.35),
    ("PT-1002", "Pipe fitting 22 mm", 3.10),
    ("VL-2040", "Ball valve ½\"", 11.90),
    ("VL-2041", "Ball valve ¾\"", 14.75),
    ("TH-3300", "Thermostat head", 24.50),
    ("RD-4500", "Radiator 600×1000", 189.00),
    ("PM-5120", "Circulation pump", 312.40),
]


def bold_header(ws):
    for cell in ws[1]:
        cell.font = Font(bold=True)


def fixed_workbook():
    wb = openpyxl.Workbook()
    wb.properties.creator = "Quillmet examples"
    wb.properties.created = FIXED_TIME
    wb.properties.modified = FIXED_TIME
    return wb


def save_fixed(wb, path):
    """Saves the workbook, then rewrites the package with fixed entry times."""
    buffer = io.BytesIO()
    wb.save(buffer)
    buffer.seek(0)
    out = io.BytesIO()
    with zipfile.ZipFile(buffer) as src, zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as dst:
        for info in src.infolist():
            entry = zipfile.ZipInfo(info.filename, date_time=ZIP_TIME)
            entry.compress_type = zipfile.ZIP_DEFLATED
            entry.external_attr = 0o644 << 16
            dst.writestr(entry, src.read(info.filename))
    with open(path, "wb") as f:
        f.write(out.getvalue())


def orders(folder):
    """40 orders. The sheet's columns are in another order than the table's and
    have their own names: the session maps them by name. Order Date holds real
    date cells shown as 2026-03-14; Ship Date holds TEXT cells written as
    14/03/2026 (a layout typed by hand or exported by another system)."""
    rng = random.Random(20260314)
    wb = fixed_workbook()
    ws = wb.active
    ws.title = "Orders"
    ws.append(["Order ID", "Status", "Customer", "Order Date", "Ship Date", "Amount", "Currency"])
    start = datetime.date(2026, 1, 5)
    day = start
    for i in range(40):
        order_id = 100101 + i
        status = STATUSES[rng.randrange(len(STATUSES))]
        customer = CUSTOMERS[rng.randrange(len(CUSTOMERS))][0]
        day = day + datetime.timedelta(days=rng.choice([1, 1, 2, 3]))
        ship = ""
        if status in ("Shipped", "Invoiced"):
            ship = (day + datetime.timedelta(days=rng.randint(1, 6))).strftime("%d/%m/%Y")
        amount = round(rng.uniform(45, 4800), 2)
        currency = "EUR" if rng.random() < 0.8 else "USD"
        ws.append([order_id, status, customer, day, ship, amount, currency])
        row = ws.max_row
        ws.cell(row=row, column=3).number_format = "@"
        ws.cell(row=row, column=4).number_format = "yyyy-mm-dd"
        ws.cell(row=row, column=5).number_format = "@"
        ws.cell(row=row, column=6).number_format = "#,##0.00"
    bold_header(ws)
    for col, width in zip("ABCDEFG", (10, 11, 10, 12, 12, 11, 9)):
        ws.column_dimensions[col].width = width
    save_fixed(wb, os.path.join(folder, "orders.xlsx"))


def customers(folder):
    """25 customers with accented names; codes are text with leading zeros."""
    wb = fixed_workbook()
    ws = wb.active
    ws.title = "Customers"
    ws.append(["Customer Code", "Name", "City", "Country", "E-mail"])
    for code, name, city, country, mail in CUSTOMERS:
        ws.append([code, name, city, country, mail])
        ws.cell(row=ws.max_row, column=1).number_format = "@"
    bold_header(ws)
    for col, width in zip("ABCDE", (14, 30, 14, 8, 38)):
        ws.column_dimensions[col].width = width
    save_fixed(wb, os.path.join(folder, "customers.xlsx"))


def monthly(folder):
    """Three monthly sales workbooks with the same sheet and columns, 15 rows each."""
    sub = os.path.join(folder, "monthly")
    os.makedirs(sub, exist_ok=True)
    rng = random.Random(202601)
    receipt = 5001
    for month in (1, 2, 3):
        wb = fixed_workbook()
        ws = wb.active
        ws.title = "Sales"
        ws.append(["Receipt", "Sale Date", "Region", "Product", "Description", "Quantity", "Unit Price"])
        for _ in range(15):
            day = datetime.date(2026, month, rng.randint(1, 28))
            sku, description, price = PRODUCTS[rng.randrange(len(PRODUCTS))]
            ws.append([receipt, day, REGIONS[rng.randrange(len(REGIONS))], sku, description,
                       rng.randint(1, 40), price])
            row = ws.max_row
            ws.cell(row=row, column=2).number_format = "yyyy-mm-dd"
            ws.cell(row=row, column=7).number_format = "0.00"
            receipt += 1
        bold_header(ws)
        save_fixed(wb, os.path.join(sub, "sales-2026-%02d.xlsx" % month))


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    os.makedirs(folder, exist_ok=True)
    orders(folder)
    customers(folder)
    monthly(folder)


if __name__ == "__main__":
    main()
