# Ends the program after the seconds given as "seconds=S" on its command line
# (10 when not given).
extends Label

func _ready():
	var seconds = 10.0
	for a in OS.get_cmdline_args():
		if a.begins_with("seconds="):
			seconds = float(a.substr(8, a.length() - 8))
	get_tree().create_timer(seconds).connect("timeout", self, "_done")

func _done():
	get_tree().quit()
