/*
 * The FreeType modules of the browser build: TrueType and CFF outlines from sfnt files,
 * the auto-hinter, the smooth (anti-aliased) and monochrome rasterizers. The other font
 * formats (Type 1, CID, PFR, Type 42, Windows FNT, PCF, BDF), compressed fonts, SDF and
 * OT-SVG rendering are left out, so that their code does not end up in the tab.
 */
FT_USE_MODULE( FT_Module_Class, autofit_module_class )
FT_USE_MODULE( FT_Driver_ClassRec, tt_driver_class )
FT_USE_MODULE( FT_Driver_ClassRec, cff_driver_class )
FT_USE_MODULE( FT_Module_Class, psaux_module_class )
FT_USE_MODULE( FT_Module_Class, psnames_module_class )
FT_USE_MODULE( FT_Module_Class, pshinter_module_class )
FT_USE_MODULE( FT_Module_Class, sfnt_module_class )
FT_USE_MODULE( FT_Renderer_Class, ft_smooth_renderer_class )
FT_USE_MODULE( FT_Renderer_Class, ft_raster1_renderer_class )

/* EOF */
