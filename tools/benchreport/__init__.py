"""The suite's HTML report: benchlog's records and figures drawn as one
self-contained page.

    source   reads benchlog's JSON Lines output (or a whole JSON document)
    records  the record and figure fields the report uses
    series   groups records into series and keeps only what is drawn
    layouts  how each program's figures are placed on panels
    draw     matplotlib panels as inline SVG
    page     the HTML page
    cli      the command line (tools/report.py)
"""
