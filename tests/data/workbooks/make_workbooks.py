#!/usr/bin/python3
# Writes the two source sheets (productores.fods, parcelas.fods) and has the two spreadsheet
# programs save them in their own hands: LibreOffice Calc (driven through its UNO bridge,
# python3-uno) as .xlsx, .xls and .ods (*_calc.*), then gnumeric, opening Calc's .ods, as
# .xlsx, .xls and .ods (*_gnumeric.*). Run here with both programs installed; the tests read
# only the saved files.
import html, os, subprocess, shutil, tempfile

HERE = os.path.dirname(os.path.abspath(__file__))

# The opening of a flat OpenDocument spreadsheet, with every namespace the fixtures use.
FODS_OPEN = '''<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0"
 xmlns:number="urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0"
 xmlns:config="urn:oasis:names:tc:opendocument:xmlns:config:1.0"
 xmlns:of="urn:oasis:names:tc:opendocument:xmlns:of:1.2"
 office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.spreadsheet">'''

# The day/month/year style of the date cells ("fecha"), among the automatic styles.
FODS_DATE_STYLE = ''' <number:date-style style:name="N1"><number:day number:style="long"/><number:text>/</number:text>
  <number:month number:style="long"/><number:text>/</number:text><number:year number:style="long"/></number:date-style>
 <style:style style:name="fecha" style:family="table-cell" style:data-style-name="N1"/>'''

def cell(v):
    if v is None:
        return '<table:table-cell/>'
    if isinstance(v, tuple) and v[0] == 'f':          # a number formula: ('f', formula, result)
        return ('<table:table-cell table:formula="of:%s" office:value-type="float" office:value="%s">'
                '<text:p>%s</text:p></table:table-cell>' % (html.escape(v[1]), v[2], v[2]))
    if isinstance(v, tuple) and v[0] == 't':          # a text formula: ('t', formula, result)
        return ('<table:table-cell table:formula="of:%s" office:value-type="string" office:string-value="%s">'
                '<text:p>%s</text:p></table:table-cell>' % (html.escape(v[1]), html.escape(v[2]), html.escape(v[2])))
    if isinstance(v, tuple) and v[0] == 'd':          # a date
        return ('<table:table-cell table:style-name="fecha" office:value-type="date" office:date-value="%s">'
                '<text:p>%s</text:p></table:table-cell>' % (v[1], v[1]))
    if isinstance(v, (int, float)):
        return ('<table:table-cell office:value-type="float" office:value="%s"><text:p>%s</text:p></table:table-cell>'
                % (v, v))
    return '<table:table-cell office:value-type="string"><text:p>%s</text:p></table:table-cell>' % html.escape(v)

def fods(path, sheet, rows):
    body = []
    for r in rows:
        last = max(r) if r else 0
        body.append('<table:table-row>' + ''.join(cell(r.get(c)) for c in range(1, last + 1)) + '</table:table-row>')
    with open(path, 'w', encoding='utf-8') as f:
        f.write(FODS_OPEN + '''
<office:automatic-styles>
''' + FODS_DATE_STYLE + '''
</office:automatic-styles>
<office:body><office:spreadsheet>
<table:table table:name="%s">
%s
</table:table>
<table:named-expressions><table:named-range table:name="Datos" table:base-cell-address="$%s.$A$1"
 table:cell-range-address="$%s.$A$4:.$R$12"/></table:named-expressions>
</office:spreadsheet></office:body></office:document>
''' % (sheet, '\n'.join(body), sheet, sheet))

HEAD = [{1: 'LISTADO'}, {1: 'CABECERA'}, {1: 'TIPO', 2: 'NIF', 3: 'NOMBRE'}]

# Producers: a text formula for a tax number, codes and phone as numbers, a date, accents, a
# blank key row, a producer listed twice, one already in the register, one with a representative.
# Both books name a range ("Datos"), which each program writes in its own form.
producers = HEAD + [
    {1: 'F', 2: '11111111H', 3: 'Ana', 4: 'Muñoz', 5: 'López', 6: 'Calle Mayor 1', 7: 4001, 8: 4, 9: 91,
     10: 950111222, 15: 'PUEBLO HOJA', 16: 'PROV HOJA', 18: ('d', '2024-03-15')},
    {1: 'F', 3: 'Sin', 4: 'NIF', 8: 4, 9: 91},
    {1: 'F', 2: ('t', 'CONCATENATE("33333333";"P")', '33333333P'), 3: 'Eva', 4: 'Ruiz', 5: 'Ibáñez',
     6: 'Plaza de España 3', 7: '04002', 8: 4, 9: 91, 10: '950223344'},
    {1: 'F', 2: '22222222J', 3: 'Ya', 4: 'Está', 5: 'Dada', 8: 4, 9: 91},
    {1: 'F', 2: '11111111H', 3: 'Ana', 4: 'Otra', 5: 'Vez', 8: 4, 9: 91},
    {1: 'F', 2: '44444444A', 3: 'Luis', 4: 'Pérez', 5: 'Gómez', 6: 'Camino Ñora s/n', 7: 18500, 8: 18, 9: 5,
     10: 958000111, 11: '55555555K', 12: 'García', 13: 'Díaz', 14: 'Rosa', 15: 'Guadix', 16: 'Granada'},
]

# Parcels: codes as numbers, a surface made by a formula, a blank key row, parcels of the
# producer already in the register and of one not in the producers book.
parcels = [{1: 'LISTADO'}, {1: 'CABECERA'}, {1: 'NIF', 4: 'PROV'}] + [
    {1: '11111111H', 4: 4, 5: 91, 6: 12, 7: 7, 8: 1, 10: 2.5, 74: 'B0000000'},
    {1: '11111111H', 4: 4, 5: 91, 6: 12, 7: 7, 8: 2, 10: ('f', '1+0.5', 1.5)},
    {1: '11111111H', 4: 4, 5: 91, 6: 12, 7: 9, 8: 1, 10: 1.25},
    {1: '33333333P', 4: 4, 5: 91, 6: 3, 7: 101, 8: 1, 10: 4.9999},
    {4: 4, 5: 91, 6: 1, 7: 1, 8: 1, 10: 1},
    {1: '22222222J', 4: 4, 5: 91, 6: 1, 7: 1, 8: 1, 10: 3},
    {1: '44444444A', 4: 18, 5: 5, 6: 2, 7: 12345, 8: 3, 10: 6},
    {1: '99999999R', 4: 4, 5: 91, 6: 1, 7: 1, 8: 1, 10: 1},
]

def calc_save_all(work, names, suffix='_calc', view=False, before_save=None):
    """Calc opens each source (work/NAME.fods), works every formula out again (as a user's save
    would have them computed) and saves it in the three formats as NAME+suffix. With `view`, the
    book is loaded in a view (the office itself still headless) and saved showing the sheet the
    view shows; `before_save(name, doc)` may change it first."""
    import time, uno
    from com.sun.star.beans import PropertyValue
    profile = 'file://' + os.path.join(work, 'profile')
    office = subprocess.Popen(['soffice', '-env:UserInstallation=' + profile, '--headless', '--invisible',
                               '--norestore', '--accept=pipe,name=agroimport;urp;'])
    try:
        local = uno.getComponentContext()
        resolver = local.ServiceManager.createInstanceWithContext('com.sun.star.bridge.UnoUrlResolver', local)
        for _ in range(120):
            try:
                ctx = resolver.resolve('uno:pipe,name=agroimport;urp;StarOffice.ComponentContext')
                break
            except Exception:
                time.sleep(1)
        desktop = ctx.ServiceManager.createInstanceWithContext('com.sun.star.frame.Desktop', ctx)
        def prop(n, v):
            p = PropertyValue(); p.Name = n; p.Value = v; return p
        for name in names:
            doc = desktop.loadComponentFromURL('file://' + os.path.join(work, name + '.fods'), '_blank', 0,
                                               () if view else (prop('Hidden', True),))
            doc.calculateAll()
            if before_save:
                before_save(name, doc)
            for ext, filt in (('xlsx', 'Calc MS Excel 2007 XML'), ('xls', 'MS Excel 97'), ('ods', 'calc8')):
                doc.storeToURL('file://' + os.path.join(HERE, name + suffix + '.' + ext), (prop('FilterName', filt),))
            doc.close(True)
        try:
            desktop.terminate()
        except Exception:
            pass
    finally:
        office.wait(timeout=60)

def main():
    work = tempfile.mkdtemp()
    fods(os.path.join(work, 'productores.fods'), 'Productores', producers)
    fods(os.path.join(work, 'parcelas.fods'), 'Parcelas', parcels)
    calc_save_all(work, ('productores', 'parcelas'))
    for name in ('productores', 'parcelas'):
        for ext, exporter in (('xlsx', 'Gnumeric_Excel:xlsx2'), ('xls', 'Gnumeric_Excel:excel_biff8'),
                              ('ods', 'Gnumeric_OpenCalc:odf')):
            subprocess.run(['ssconvert', '-T', exporter, os.path.join(HERE, name + '_calc.ods'),
                            os.path.join(HERE, name + '_gnumeric.' + ext)], check=True, capture_output=True)
    shutil.copy(os.path.join(work, 'productores.fods'), HERE)
    shutil.copy(os.path.join(work, 'parcelas.fods'), HERE)
    shutil.rmtree(work)

if __name__ == '__main__':
    main()
