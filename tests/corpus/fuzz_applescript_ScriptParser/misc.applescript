set x to {1, {"a", true}, -2.5}
if item 1 of x = 1 then
return item -1 of x
else if x is not 2 then
return "b"
end if
tell application "Sonarel Pro" to return saved path
