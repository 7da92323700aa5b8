#!/usr/bin/python3
# Writes the producers and parcels books with formulas the way generators write them: without
# the results a spreadsheet program would work out on opening.
#   formulas_productores.xlsx, formulas_parcelas.xlsx  as openpyxl writes a formula (its text in
#       <f>, an empty <v/>, no type), strings shared; written here part by part in openpyxl's form
#   formulas_*.ods  by odfpy (python3-odf), a cell given only its formula
#   formulas_*.xls  by xlwt (python3-xlwt), whose formula records carry an empty text for a result
# and two twins with the results saved, as a program that works formulas out saves them:
#   calculadas_*.xlsx (the result in <v>, t="str" for a text) and calculadas_*.ods (odfpy, each
#   formula cell given its value type and value).
# Every column the import uses holds a formula somewhere in rows 4 on; one column it never
# reads and a heading row hold one too.
import os, zipfile
from xml.sax.saxutils import escape

HERE = os.path.dirname(os.path.abspath(__file__))

def t(formula, result):  # a text formula
    return ('t', formula, result)

def n(formula, result):  # a number formula
    return ('n', formula, result)

HEAD = [{1: 'LISTADO', 2: n('1+1', 2)}, {1: 'CABECERA'}, {1: 'TIPO', 2: 'NIF', 3: 'NOMBRE'}]

producers = HEAD + [
    {1: 'F', 2: '11111111H', 3: 'ANA', 4: 'MORA', 5: 'LUNA', 6: 'CALLE MAYOR 1', 7: 4001, 8: 4, 9: 91,
     10: 950111222, 15: 'PUEBLO', 16: 'ALMERIA'},
    {1: t('"F"', 'F'), 2: '33333333P', 3: t('UPPER("eva")', 'EVA'), 4: t('"RUIZ"', 'RUIZ'), 5: t('"SOTO"', 'SOTO'),
     6: t('"PLAZA "&"1"', 'PLAZA 1'), 7: n('4000+2', 4002), 8: n('2+2', 4), 9: n('90+1', 91),
     10: n('950223344+0', 950223344), 20: t('"NOTA"', 'NOTA')},
    {1: 'F', 2: '44444444A', 3: 'LUIS', 4: 'PEREZ', 5: 'GOMEZ', 6: 'CAMINO 3', 7: 18500, 8: 18, 9: 5,
     10: 958000111, 11: t('"55555555K"', '55555555K'), 12: t('"GARCIA"', 'GARCIA'), 13: t('"DIAZ"', 'DIAZ'),
     14: t('"ROSA"', 'ROSA'), 15: t('"GUADIX"', 'GUADIX'), 16: t('"GRANADA"', 'GRANADA')},
    {1: 'F', 2: '77777777B', 3: 'PIO', 4: 'SANZ', 5: 'VERA', 8: 4, 9: 91},
    {1: 'F', 2: '88888888Y', 3: 'SARA', 4: 'VIDAL', 5: 'ROS', 8: 4, 9: 91},
    {1: 'F', 2: t('"66666666"&"Q"', '66666666Q'), 3: 'JUAN', 4: 'ORTIZ', 5: 'PAZ', 8: 4, 9: 91},
]

parcels = [{1: 'LISTADO'}, {1: 'CABECERA', 2: n('1+1', 2)}, {1: 'NIF', 4: 'PROV'}] + [
    {1: '11111111H', 4: 4, 5: 91, 6: 12, 7: 7, 8: 1, 10: 2.5, 74: 'B0000000'},
    {1: t('"6666"&"6666Q"', '66666666Q'), 4: n('2+2', 4), 5: n('90+1', 91), 6: n('6*2', 12), 7: n('3+4', 7),
     8: n('1+1', 2), 10: n('1.25+1.25', 2.5), 20: t('"NOTA"', 'NOTA'), 74: t('"B0000000"', 'B0000000'),
     75: t('"PUEBLO"', 'PUEBLO'), 76: t('"ALMERIA"', 'ALMERIA')},
    {1: '33333333P', 4: 4, 5: 91, 6: 3, 7: 101, 8: 1, 10: 4.9999},
]

def col(c):
    s = ''
    while c:
        c, r = divmod(c - 1, 26)
        s = chr(65 + r) + s
    return s

# --- .xlsx in openpyxl's form ---
CONTENT_TYPES = '''<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" ContentType="application/xml"/><Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/><Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/><Override PartName="/xl/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml"/><Override PartName="/xl/sharedStrings.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"/><Override PartName="/docProps/core.xml" ContentType="application/vnd.openxmlformats-package.core-properties+xml"/><Override PartName="/docProps/app.xml" ContentType="application/vnd.openxmlformats-officedocument.extended-properties+xml"/></Types>'''
ROOT_RELS = '''<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/><Relationship Id="rId2" Type="http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties" Target="docProps/core.xml"/><Relationship Id="rId3" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/extended-properties" Target="docProps/app.xml"/></Relationships>'''
APP = '''<Properties xmlns="http://schemas.openxmlformats.org/officeDocument/2006/extended-properties"><Application>Microsoft Excel</Application><AppVersion>3.1</AppVersion></Properties>'''
CORE = '''<cp:coreProperties xmlns:cp="http://schemas.openxmlformats.org/package/2006/metadata/core-properties" xmlns:dc="http://purl.org/dc/elements/1.1/" xmlns:dcterms="http://purl.org/dc/terms/" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance"><dc:creator>openpyxl</dc:creator><dcterms:created xsi:type="dcterms:W3CDTF">2026-12-16T00:00:00Z</dcterms:created><dcterms:modified xsi:type="dcterms:W3CDTF">2026-12-16T00:00:00Z</dcterms:modified></cp:coreProperties>'''
WORKBOOK = '''<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><workbookPr/><workbookProtection/><bookViews><workbookView visibility="visible" minimized="0" showHorizontalScroll="1" showVerticalScroll="1" showSheetTabs="1" tabRatio="600" firstSheet="0" activeTab="0" autoFilterDateGrouping="1"/></bookViews><sheets><sheet xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships" name="%s" sheetId="1" state="visible" r:id="rId1"/></sheets><definedNames/><calcPr calcId="124519" fullCalcOnLoad="1"/></workbook>'''
WORKBOOK_RELS = '''<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="/xl/worksheets/sheet1.xml"/><Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/><Relationship Id="rId3" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="sharedStrings.xml"/></Relationships>'''
STYLES = '''<styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><numFmts count="0"/><fonts count="1"><font><name val="Calibri"/><family val="2"/><color theme="1"/><sz val="11"/><scheme val="minor"/></font></fonts><fills count="2"><fill><patternFill/></fill><fill><patternFill patternType="gray125"/></fill></fills><borders count="1"><border><left/><right/><top/><bottom/><diagonal/></border></borders><cellStyleXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0"/></cellStyleXfs><cellXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0" pivotButton="0" quotePrefix="0" xfId="0"/></cellXfs><cellStyles count="1"><cellStyle name="Normal" xfId="0" builtinId="0"/></cellStyles><tableStyles count="0" defaultTableStyle="TableStyleMedium9" defaultPivotStyle="PivotStyleLight16"/></styleSheet>'''

def xlsx(path, sheet, rows, computed):
    strings, index = [], {}
    def shared(s):
        if s not in index:
            index[s] = len(strings)
            strings.append(s)
        return index[s]
    body = []
    for r, row in enumerate(rows, 1):
        cells = []
        for c in sorted(row):
            v, ref = row[c], '%s%d' % (col(c), r)
            if isinstance(v, tuple):
                kind, formula, result = v
                if not computed:   # openpyxl: the formula and an empty value
                    cells.append('<c r="%s"><f>%s</f><v></v></c>' % (ref, escape(formula)))
                elif kind == 't':  # as a program that worked it out saves it
                    cells.append('<c r="%s" t="str"><f>%s</f><v>%s</v></c>' % (ref, escape(formula), escape(result)))
                else:
                    cells.append('<c r="%s"><f>%s</f><v>%s</v></c>' % (ref, escape(formula), result))
            elif isinstance(v, str):
                cells.append('<c r="%s" t="s"><v>%d</v></c>' % (ref, shared(v)))
            else:
                cells.append('<c r="%s" t="n"><v>%s</v></c>' % (ref, v))
        body.append('<row r="%d">%s</row>' % (r, ''.join(cells)))
    last = max(max(r) for r in rows)
    sheet_xml = ('<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetPr><outlinePr '
                 'summaryBelow="1" summaryRight="1"/><pageSetUpPr/></sheetPr><dimension ref="A1:%s%d"/><sheetViews>'
                 '<sheetView workbookViewId="0"><selection activeCell="A1" sqref="A1"/></sheetView></sheetViews>'
                 '<sheetFormatPr baseColWidth="8" defaultRowHeight="15"/><sheetData>%s</sheetData><pageMargins '
                 'left="0.75" right="0.75" top="1" bottom="1" header="0.5" footer="0.5"/></worksheet>'
                 % (col(last), len(rows), ''.join(body)))
    sst = ('<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" uniqueCount="%d">%s</sst>'
           % (len(strings), ''.join('<si><t>%s</t></si>' % escape(s) for s in strings)))
    workbook = WORKBOOK % sheet
    if computed:
        workbook = workbook.replace('<calcPr calcId="124519" fullCalcOnLoad="1"/>', '<calcPr calcId="191029"/>')
    with zipfile.ZipFile(path, 'w', zipfile.ZIP_DEFLATED) as z:
        for name, data in (('[Content_Types].xml', CONTENT_TYPES), ('_rels/.rels', ROOT_RELS), ('docProps/app.xml', APP),
                           ('docProps/core.xml', CORE), ('xl/workbook.xml', workbook),
                           ('xl/_rels/workbook.xml.rels', WORKBOOK_RELS), ('xl/styles.xml', STYLES),
                           ('xl/sharedStrings.xml', sst), ('xl/worksheets/sheet1.xml', sheet_xml)):
            z.writestr(name, '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n' + data if name.startswith('[') else data)

# --- .ods by odfpy ---
def ods(path, sheet, rows, computed):
    from odf.opendocument import OpenDocumentSpreadsheet
    from odf.table import Table, TableRow, TableCell
    from odf.text import P
    doc = OpenDocumentSpreadsheet()
    table = Table(name=sheet)
    for row in rows:
        tr = TableRow()
        for c in range(1, max(row) + 1):
            v = row.get(c)
            if v is None:
                tc = TableCell()
            elif isinstance(v, tuple):
                kind, formula, result = v
                formula = 'of:=' + formula
                if not computed:
                    tc = TableCell(formula=formula)
                elif kind == 't':
                    tc = TableCell(formula=formula, valuetype='string')
                    tc.addElement(P(text=result))
                else:
                    tc = TableCell(formula=formula, valuetype='float', value=result)
                    tc.addElement(P(text=str(result)))
            elif isinstance(v, str):
                tc = TableCell(valuetype='string')
                tc.addElement(P(text=v))
            else:
                tc = TableCell(valuetype='float', value=v)
                tc.addElement(P(text=str(v)))
            tr.addElement(tc)
        table.addElement(tr)
    doc.spreadsheet.addElement(table)
    doc.save(path)

# --- .xls by xlwt ---
def xls(path, sheet, rows):
    import xlwt
    book = xlwt.Workbook()
    ws = book.add_sheet(sheet)
    for r, row in enumerate(rows):
        for c, v in row.items():
            ws.write(r, c - 1, xlwt.Formula(v[1]) if isinstance(v, tuple) else v)
    book.save(path)

def main():
    for name, sheet, rows in (('productores', 'Productores', producers), ('parcelas', 'Parcelas', parcels)):
        xlsx(os.path.join(HERE, 'formulas_%s.xlsx' % name), sheet, rows, False)
        xlsx(os.path.join(HERE, 'calculadas_%s.xlsx' % name), sheet, rows, True)
        ods(os.path.join(HERE, 'formulas_%s.ods' % name), sheet, rows, False)
        ods(os.path.join(HERE, 'calculadas_%s.ods' % name), sheet, rows, True)
        xls(os.path.join(HERE, 'formulas_%s.xls' % name), sheet, rows)

if __name__ == '__main__':
    main()
