"""Drawing the project's own images from geometric shapes with Python's standard library only:
a canvas with smooth edges, shapes as point predicates, and PNG output.

The drawing scripts add the "scripts" folder to the module path and import from here.
"""
