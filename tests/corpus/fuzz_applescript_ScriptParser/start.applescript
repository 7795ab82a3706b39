tell application "Sonarel Pro"
	set theSources to available sources
	set theSource to item 1 of theSources
	repeat with aSource in theSources
		if unique id of aSource is "usb-mic" then
			set theSource to aSource
		end if
	end repeat
	set current source to theSource
	set current format to AACB
	start recording "/tmp/a \"b\" \\c"
end tell
