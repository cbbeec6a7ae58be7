// Nothing yet: fuzz targets install their own fakes.
